// The bracketed head and text of an OS error's message, as the platform's own error of that kind reads:
// "[Errno 2] No such file or directory" for an errno code; on Windows, whose system category holds Win32
// codes, "[WinError 193] " followed by the system's own message in the user's language, without its final
// full stop (see win_error_text.hpp). Used by make_os_error.
#pragma once

#include <string>
#include <system_error>

namespace varnholt::platform {

// Codes of the generic category are errno values everywhere; codes of the system category are errno values
// on POSIX and Win32 error codes on Windows. The text has no line end. Never throws but for memory.
std::string os_error_text(const std::error_code& code);

}  // namespace varnholt::platform
