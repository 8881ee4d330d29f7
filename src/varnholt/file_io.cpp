#include "varnholt/file_io.hpp"

#include <cerrno>
#include <cstdio>

#include "varnholt/errors.hpp"

namespace varnholt {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// The errno of a failed stream open, or a plain I/O error when the library left none.
std::error_code open_error() {
  std::error_code code = last_error();
  return code ? code : std::make_error_code(std::errc::io_error);
}

// Opens `path` in `mode` (truncating or appending), writes `bytes` and closes it, throwing the first failure.
void write_in_mode(const std::filesystem::path& path, std::string_view bytes, std::ios::openmode mode) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | mode);
  if (!out) throw_os_error(open_error(), path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) throw_os_error(open_error(), path);
  out.close();
  if (!out) throw_os_error(open_error(), path);
}

}  // namespace

std::filesystem::path tmp_sibling(const std::filesystem::path& target) {
  std::filesystem::path sibling = target;
  sibling.replace_extension(".tmp");
  return sibling;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  write_in_mode(path, bytes, std::ios::trunc);
}

void move_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code code;
  std::filesystem::rename(from, to, code);
  if (code) throw_os_error(code, to);
}

void replace_file(const std::filesystem::path& target, std::string_view bytes, const std::filesystem::path& tmp) {
  write_file(tmp, bytes);
  move_replace(tmp, target);
}

void append_file(const std::filesystem::path& path, std::string_view bytes) {
  write_in_mode(path, bytes, std::ios::app);
}

void create_folders(const std::filesystem::path& folder) {
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) throw_os_error(code, folder);
}

std::ifstream open_input_file(const std::filesystem::path& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw_os_error(open_error(), path);
  return in;
}

std::string read_file(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  std::ifstream in = open_input_file(path);
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) throw_os_error(std::make_error_code(std::errc::is_a_directory), path);
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) throw_os_error(std::make_error_code(std::errc::io_error), path);
  if (static_cast<std::uintmax_t>(size) > max_bytes) throw_os_error(std::make_error_code(std::errc::file_too_large), path);
  in.seekg(0, std::ios::beg);
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), size);
  if (in.gcount() != size) throw_os_error(std::make_error_code(std::errc::io_error), path);
  return bytes;
}

}  // namespace varnholt
