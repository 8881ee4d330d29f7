#include "varnholt/platform/process_start_rules.hpp"

namespace varnholt::platform::rules {

std::optional<ShellStart> shell_start_after(std::uint32_t create_error, const std::string& executable,
                                            const std::string& working_dir) {
  if (create_error != ELEVATION_REQUIRED) return std::nullopt;
  return ShellStart{executable, working_dir};
}

}  // namespace varnholt::platform::rules
