#include <sys/wait.h>

#include <cstdlib>

#include "test_env.hpp"

namespace varnholt::testing {

void set_process_env(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

bool runs_linux_tools() { return true; }

int system_exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace varnholt::testing
