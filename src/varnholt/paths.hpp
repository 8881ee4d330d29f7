// UTF-8 <-> std::filesystem::path. A path built from a plain std::string would use the ANSI code page on
// Windows and mangle every Chinese folder name, so all conversions go through char8_t here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace varnholt {

std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// The path in normal form: "." components and doubled or trailing separators dropped, ".." kept, and on
// Windows forward slashes turned into backslashes. Nothing is resolved against the file system.
std::filesystem::path normal_path(const std::filesystem::path& path);

// An existing regular file, links followed; false on any error.
bool is_existing_file(const std::filesystem::path& path) noexcept;

}  // namespace varnholt
