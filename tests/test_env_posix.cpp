#include <sys/wait.h>

#include <cstdlib>

#include "test_env.hpp"
#include "varnholt/paths.hpp"

namespace varnholt::testing {

void set_process_env(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

bool has_windows_desktop() { return false; }

bool runs_linux_tools() { return true; }

int system_exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::vector<std::pair<std::string, std::string>> home_variables(const std::filesystem::path& home) {
  return {{"HOME", path_to_utf8(home)}};
}

std::string folder_open_error(const std::filesystem::path& folder) {
  return "IsADirectoryError: [Errno 21] Is a directory: '" + path_to_utf8(folder) + "'";
}

bool try_create_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::filesystem::create_symlink(target, link);
  return true;
}

}  // namespace varnholt::testing
