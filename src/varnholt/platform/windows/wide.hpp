// The one crossing between the system's UTF-8 texts and the UTF-16 of the Windows API (wchar_t is 16 bits
// there). Every Windows backend file converts through this pair.
#pragma once

#include <string>
#include <string_view>

#include "varnholt/platform/utf16.hpp"

namespace varnholt::platform::windows {

inline std::wstring to_wide(std::string_view utf8) {
  std::u16string units = utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

inline std::string to_utf8(std::wstring_view wide) {
  return utf16_to_utf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace varnholt::platform::windows
