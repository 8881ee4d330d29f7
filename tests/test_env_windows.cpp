// _wputenv_s changes the C runtime's copy and the process environment that GetEnvironmentVariableW reads.
#include <windows.h>

#include <cstdlib>

#include "test_env.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/windows/wide.hpp"

namespace varnholt::testing {

void set_process_env(const std::string& name, const std::optional<std::string>& value) {
  using platform::windows::to_wide;
  // An empty value removes the variable from both copies; an empty variable exists only in the process
  // environment, which is where the system reads it (get_env).
  _wputenv_s(to_wide(name).c_str(), value ? to_wide(*value).c_str() : L"");
  if (value && value->empty()) SetEnvironmentVariableW(to_wide(name).c_str(), L"");
}

bool has_windows_desktop() { return true; }

bool runs_linux_tools() { return false; }

// The C runtime's std::system returns the command's exit code itself.
int system_exit_code(int status) { return status; }

std::vector<std::pair<std::string, std::string>> home_variables(const std::filesystem::path& home) {
  std::filesystem::path absolute = std::filesystem::absolute(home);
  return {{"USERPROFILE", path_to_utf8(absolute)},
          {"HOMEDRIVE", path_to_utf8(absolute.root_name())},
          {"HOMEPATH", path_to_utf8(absolute.root_directory() / absolute.relative_path())}};
}

std::string folder_open_error(const std::filesystem::path& folder) {
  return "PermissionError: [Errno 13] Permission denied: '" + path_to_utf8(folder) + "'";
}

bool try_create_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error;
}

}  // namespace varnholt::testing
