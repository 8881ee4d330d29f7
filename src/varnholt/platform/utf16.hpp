// UTF-8 and UTF-16, the two encodings that meet at the Windows API boundary: the system's texts are UTF-8,
// Windows speaks UTF-16. Portable so that the conversion rules are tested everywhere.
#pragma once

#include <string>
#include <string_view>

namespace varnholt::platform {

// Malformed input (a stray byte, an overlong form, a lone surrogate) becomes U+FFFD, one per bad sequence,
// so a window title from another program can never stop a read.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

}  // namespace varnholt::platform
