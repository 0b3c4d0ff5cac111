#pragma once
// Builds with the tests only (KORVEX_TESTS): the program's windows driven from outside as a user would drive them,
// by lines that a trial script writes to the program's standard input when KORVEX_TEST_DRIVER=1. A shipped
// program has none of it. GUI thread only.
//
// A line is "<id> <verb> [<objectName>] [<text>]", fields split by single blanks (the text is the rest of the line);
// each is answered on stderr as "KORVEX-DRIVER<TAB><id><TAB>ok|fail<TAB><detail>". Controls are found by their
// objectName among the visible windows, the active modal window first:
//   windows                 the visible windows, "objectName|title" ("objectName|title|text" for a message box)
//                           joined by ";", the active modal one first
//   set <name> <text>       a line edit's text, a combo box's item of that text (picked as a user picks it), a tab
//                           widget's tab of that caption, a check box or radio button "1" or "0"
//   click <name>            presses the button with the mouse, as input the program sees (answered before the press,
//                           which may open a modal window), its window given the keys first as a click gives them
//   answer <caption>        presses the button of the active modal window whose caption is <caption> ("&" ignored)
//   text <name>             the control's text (a label, an edit, a button, a log view's plain text) or a window's title
//   enabled <name>          "1" when the control takes input, else "0"
//   active                  the objectName of the active window (the one with the keys), empty when none
//   owner <name>            the objectName of the window that the named window stands over, empty when none
//   rows <name>             a grid's or list's rows, cells joined by "|", rows by ";"
//   close <name>            closes the window of that objectName as its title bar's X does
//   place <name>            "x,y wxh": a window's frame as the window manager drew it, a control's place on the screen
//   trigger <name>          runs a menu command (a QAction of that objectName) of a visible window, as its item does
//   busy                    "1" while a window's command (a save, a grid command) still runs, else "0"
// The end of the input changes nothing: the program ends by its own Exit or by a signal.

class WindowRegistry;

namespace startup {

void installTestDriver(WindowRegistry& windows);

} // namespace startup
