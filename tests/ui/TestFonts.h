#pragma once
// The window tests see only their own fonts (tests/ui/fonts.conf): set before the QApplication, so that a machine's
// font packages (one that maps "Times New Roman" to another face) change no window's size. A FONTCONFIG_FILE the
// caller set stays, to try the windows against a machine's own fonts.

#include <cstdlib>

namespace uitest {

inline void pinTestFonts()
{
    ::setenv("FONTCONFIG_FILE", KORVEX_TEST_FONTS, 0);
}

} // namespace uitest
