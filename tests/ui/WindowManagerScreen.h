#pragma once
// The framed screen the window-manager test's main started (nullptr when it could not, and why).

#include <string>

namespace uitest {

class FramedDisplay;

const FramedDisplay* framedDisplay();
std::string framedDisplayFailure();

} // namespace uitest
