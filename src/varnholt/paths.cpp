#include "varnholt/paths.hpp"

namespace varnholt {

std::filesystem::path path_from_utf8(std::string_view text) {
  std::u8string bytes(reinterpret_cast<const char8_t*>(text.data()), text.size());
  return std::filesystem::path(bytes);
}

std::string path_to_utf8(const std::filesystem::path& path) {
  std::u8string bytes = path.u8string();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::filesystem::path normal_path(const std::filesystem::path& path) {
  std::filesystem::path preferred = path;
  preferred.make_preferred();
  std::filesystem::path out;
  for (const auto& component : preferred) {
    if (component.empty() || component == ".") continue;  // an empty component marks a trailing separator
    out /= component;
  }
  return out;
}

bool is_existing_file(const std::filesystem::path& path) noexcept {
  std::error_code code;
  return std::filesystem::is_regular_file(path, code);
}

}  // namespace varnholt
