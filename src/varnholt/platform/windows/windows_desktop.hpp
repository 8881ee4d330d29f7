// The Windows desktop: UI Automation through its COM client for elements, Win32 for the window search, input,
// screen copies and the posted close. default_desktop() is one of these on the real clock; tests make their
// own on another clock.
#pragma once

#include <memory>

#include "varnholt/platform/clock.hpp"
#include "varnholt/platform/desktop.hpp"

namespace varnholt::platform::windows {

// The desktop makes its one UI Automation client at the first element operation, on any thread, and releases
// it when destroyed. Where the system has none (Wine), every element operation throws a DesktopError that says
// so, and the next one tries again; the Win32 operations still work. Any thread may call; each joins COM.
std::unique_ptr<Desktop> make_windows_desktop(Clock& clock);

// Whether UI Automation can be reached from the calling thread, and if not, why (empty when it can). Joins
// the thread to COM.
std::string ui_automation_problem();

}  // namespace varnholt::platform::windows
