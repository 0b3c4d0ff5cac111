#pragma once
// The main window's commands that decide apart from the window: whether the pair window may open now (refused with
// a box while the bot runs or is still stopping). GUI thread.

namespace maincommands {

// True when the pair settings window may be shown; otherwise the refusal's box was shown.
bool pairWindowAllowed();

} // namespace maincommands
