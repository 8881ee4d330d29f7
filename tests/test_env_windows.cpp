// _wputenv_s changes the C runtime's copy and the process environment that GetEnvironmentVariableW reads.
#include <windows.h>

#include <cstdlib>
#include <fstream>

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

namespace {

// The Linux path of a Windows path, from Wine's own translation; none on Windows itself.
std::optional<std::string> unix_path(const std::filesystem::path& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  auto to_unix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (to_unix == nullptr) return std::nullopt;
  char* name = to_unix(std::filesystem::absolute(path).wstring().c_str());
  if (name == nullptr) return std::nullopt;
  std::string text(name);
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}

}  // namespace

bool runs_linux_tools() { return unix_path(".").has_value() && std::filesystem::exists("Z:\\usr\\bin\\python3"); }

int run_python(const std::filesystem::path& script, const std::vector<std::filesystem::path>& arguments,
               const std::filesystem::path& out, const std::filesystem::path& err) {
  // Wine starts a Linux program given to CreateProcess, but does not track it: /bin/sh sends its streams into
  // the files and, once it has ended, writes its exit status to a file of its own, which is waited for here.
  std::vector<std::filesystem::path> words = {script};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::string command = "/usr/bin/python3";
  for (const auto& word : words) {
    auto name = unix_path(word);
    if (!name) return 127;
    command += " '" + *name + "'";
  }
  std::filesystem::path status = out;
  status += ".status";
  std::error_code ignored;
  std::filesystem::remove(status, ignored);
  auto out_name = unix_path(out);
  auto err_name = unix_path(err);
  auto status_name = unix_path(status);
  if (!out_name || !err_name || !status_name) return 127;
  command += " >'" + *out_name + "' 2>'" + *err_name + "'; echo $? >'" + *status_name + ".tmp'; mv '" +
             *status_name + ".tmp' '" + *status_name + "'";
  std::wstring line = L"sh -c \"" + platform::windows::to_wide(command) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return 127;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int waited_ms = 0; !std::filesystem::exists(status, ignored); waited_ms += 20) {
    if (waited_ms > 600000) return -1;
    Sleep(20);
  }
  std::ifstream in(status);
  int code = -1;
  in >> code;
  return code;
}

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

bool tk_names_fallback_fonts() { return false; }

}  // namespace varnholt::testing
