// Top-level windows through Win32 alone: the EnumWindows search with its class, text and visibility filter,
// the windows it finds, and the posted close. No UI Automation, so it also works where that is missing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varnholt/platform/desktop.hpp"

namespace varnholt::platform::windows {

// The window text, asked with a 500 ms WM_GETTEXTLENGTH/WM_GETTEXT query that gives up at once on a hung
// window; no value when the window does not answer.
std::optional<std::string> window_text(std::int64_t handle);

// Desktop::find_top_level_windows.
std::vector<std::shared_ptr<Win32Window>> find_windows(const std::string& class_name, const std::string& title);

// PostMessage(WM_CLOSE); handle 0 is refused (it would post to the caller's own queue).
void post_close_message(std::int64_t handle);

}  // namespace varnholt::platform::windows
