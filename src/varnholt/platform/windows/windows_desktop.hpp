// The Windows desktop: UI Automation through its COM client for elements, Win32 for the window search, input,
// screen copies and the posted close. default_desktop() is one of these on the real clock; tests make their
// own on another clock.
#pragma once

#include <memory>

#include "varnholt/platform/clock.hpp"
#include "varnholt/platform/desktop.hpp"

namespace varnholt::platform::windows {

// UI Automation is created per thread on first use there; where the system has none (Wine), every element
// operation throws a DesktopError that says so, and the Win32 operations still work.
std::unique_ptr<Desktop> make_windows_desktop(Clock& clock);

// Whether this thread can reach UI Automation, and if not, why (empty when it can).
std::string ui_automation_problem();

}  // namespace varnholt::platform::windows
