#include "varnholt/platform/win_error_text.hpp"

#include <cstdio>

namespace varnholt::platform::rules {

std::string win_error_text(std::uint32_t code, std::string_view system_message) {
  std::string head = "[WinError " + std::to_string(code) + "] ";
  if (system_message.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
    return head + "Windows Error 0x" + hex;
  }
  // Every control character and blank counts as white space here, as for the platform's own error; bytes
  // of these values never occur inside a UTF-8 sequence, so the message is cut on characters.
  std::size_t end = system_message.size();
  while (end > 0 && (static_cast<unsigned char>(system_message[end - 1]) <= ' ' || system_message[end - 1] == '.')) {
    --end;
  }
  return head + std::string(system_message.substr(0, end));
}

}  // namespace varnholt::platform::rules
