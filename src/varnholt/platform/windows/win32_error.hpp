// Win32 and COM failures as the system's errors: an OS error code for OSError kinds, a DesktopError whose
// message names the failed call and the system's own text.
#pragma once

#include <windows.h>

#include <string>
#include <system_error>

#include "varnholt/platform/desktop.hpp"

namespace varnholt::platform::windows {

// GetLastError as an error code of the system category: make_os_error writes it "[WinError N] " and the
// system's text, and its kind follows the errno kinds it maps onto (ERROR_FILE_NOT_FOUND is a missing entry).
std::error_code last_error_code();

// "what failed: the system's text (0x8xxxxxxx)".
DesktopError desktop_error(const std::string& what, HRESULT result);
DesktopError last_desktop_error(const std::string& what);

}  // namespace varnholt::platform::windows
