#include "varnholt/platform/environment.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "varnholt/errors.hpp"

namespace varnholt::platform {

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "/";
}

std::filesystem::path executable_path() {
  std::error_code code;
  auto path = std::filesystem::read_symlink("/proc/self/exe", code);
  if (code) throw_os_error(code, "/proc/self/exe");
  return path;
}

std::filesystem::path current_dir() { return std::filesystem::current_path(); }

}  // namespace varnholt::platform
