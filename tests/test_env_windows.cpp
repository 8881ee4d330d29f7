// _wputenv_s changes the C runtime's copy and the process environment that GetEnvironmentVariableW reads.
#include <cstdlib>

#include "test_env.hpp"
#include "varnholt/platform/windows/wide.hpp"

namespace varnholt::testing {

void set_process_env(const std::string& name, const std::optional<std::string>& value) {
  using platform::windows::to_wide;
  // An empty value removes the variable there; unsetting is the same call.
  _wputenv_s(to_wide(name).c_str(), value ? to_wide(*value).c_str() : L"");
}

bool runs_linux_tools() { return false; }

// The C runtime's std::system returns the command's exit code itself.
int system_exit_code(int status) { return status; }

}  // namespace varnholt::testing
