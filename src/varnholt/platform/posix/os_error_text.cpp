#include "varnholt/platform/os_error_text.hpp"

namespace varnholt::platform {

std::string os_error_text(const std::error_code& code) {
  return "[Errno " + std::to_string(code.value()) + "] " + code.message();
}

}  // namespace varnholt::platform
