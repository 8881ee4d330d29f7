// The per-user settings file (settings.json in the program's application-data folder) and the search for
// installed QQ.exe files. Stateless: every call reads the environment and the file system afresh. Called on
// the main window's thread.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt {

// A JSON object in file order; only "qq_exe" is used by the system, other keys are kept.
using SettingsMap = nlohmann::ordered_json;

inline constexpr std::string_view APP_FOLDER = "Varnholt";

// LOCALAPPDATA (even when set to empty) or home/AppData/Local, then "Varnholt". Creates nothing.
std::filesystem::path app_data_dir();
std::filesystem::path settings_path();

// The file's top-level object, or an empty object when the file is missing, unreadable, a folder, not
// UTF-8, starts with a byte-order mark, is no JSON (nesting deeper than MAX_JSON_DEPTH included), is too
// large or holds no object. Never throws for these; safe on a small thread stack.
SettingsMap load_settings();

// Writes `value` to "settings.tmp" beside the file and renames it over "settings.json", creating the
// folder first. Throws every failure (OSError, ValueError for text without a JSON form); the previous file
// then stays as it was.
void save_settings(const SettingsMap& value);

// Existing regular files among the saved path ("~" expanded), the two layouts under ProgramFiles(x86) and
// ProgramFiles, and the two fixed C:\ paths, in that order, each file once (compared by its lower-cased
// canonical path). Paths are returned as composed, in normal form.
std::vector<std::filesystem::path> find_qq_executables(const std::string& saved_path = "");

}  // namespace varnholt
