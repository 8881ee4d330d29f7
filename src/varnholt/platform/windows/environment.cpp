#include "varnholt/platform/environment.hpp"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "varnholt/errors.hpp"
#include "varnholt/platform/windows/wide.hpp"

namespace varnholt::platform {

using windows::to_utf8;
using windows::to_wide;

std::optional<std::string> get_env(const std::string& name) {
  std::wstring wide_name = to_wide(name);
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  DWORD written = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(written);
  return to_utf8(value);
}

std::filesystem::path home_dir() {
  if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile != nullptr && *profile != L'\0') return profile;
  const wchar_t* drive = _wgetenv(L"HOMEDRIVE");
  const wchar_t* home = _wgetenv(L"HOMEPATH");
  if (drive != nullptr && home != nullptr) return std::wstring(drive) + home;
  return L"C:\\";
}

std::filesystem::path executable_path() {
  std::vector<wchar_t> buffer(32768);
  DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0) throw_os_error(std::error_code(static_cast<int>(GetLastError()), std::system_category()), "");
  std::filesystem::path path(std::wstring(buffer.data(), length));
  std::error_code code;
  auto resolved = std::filesystem::weakly_canonical(path, code);
  return code ? path : resolved;
}

std::filesystem::path current_dir() { return std::filesystem::current_path(); }

}  // namespace varnholt::platform
