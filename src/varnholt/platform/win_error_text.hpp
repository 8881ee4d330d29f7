// How a Win32 error code reads in an OSError's message, shaped from the system's own message for it. The
// shaping needs no Windows, so Linux tests check it; the Windows backend's os_error_text uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnholt::platform::rules {

// "[WinError N] " and `system_message` (UTF-8, as FormatMessageW gave it) with its trailing white space and
// full stops removed, as Windows' own OSError words it; an empty message (the system has none for the code)
// reads "Windows Error 0x" and the code in lower-case hex. Other full stops, such as the Chinese "。", stay.
std::string win_error_text(std::uint32_t code, std::string_view system_message);

}  // namespace varnholt::platform::rules
