// Whole-file writes. A replacing write puts the bytes into a sibling temporary file and renames it over the
// target, so readers see the old file or the new one; on failure the target keeps its content and the
// sibling may stay behind (the next successful write overwrites it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace varnholt {

// The target's name with its suffix replaced by ".tmp" ("settings.json" -> "settings.tmp").
std::filesystem::path tmp_sibling(const std::filesystem::path& target);

// Creates or truncates `path` and writes `bytes`; throws OSError (FileNotFoundError, PermissionError, ...).
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Renames `from` over `to` in one step, replacing an existing `to`; throws OSError.
void move_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// write_file(tmp, bytes) then move_replace(tmp, target).
void replace_file(const std::filesystem::path& target, std::string_view bytes, const std::filesystem::path& tmp);
inline void replace_file(const std::filesystem::path& target, std::string_view bytes) {
  replace_file(target, bytes, tmp_sibling(target));
}

// Appends `bytes` to `path`, creating the file when missing; throws OSError.
void append_file(const std::filesystem::path& path, std::string_view bytes);

// Creates `folder` with every missing parent; an existing folder is fine. Throws OSError.
void create_folders(const std::filesystem::path& folder);

// Opens `path` for reading bytes; throws the OSError of a failed open.
std::ifstream open_input_file(const std::filesystem::path& path);

// Reads the whole file; throws OSError. Refuses files larger than `max_bytes` with an OSError.
std::string read_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

}  // namespace varnholt
