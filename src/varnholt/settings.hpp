// The per-user settings file (settings.json in the program's application-data folder) and the searches
// for installed QQ.exe files, the resource folders and the shipped QQ installer. Stateless: every call
// reads the environment and the file system afresh. Called on the main window's thread (resource_roots
// also on the thread that builds the recogniser).
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt {

// A JSON object in file order; only "qq_exe" is used by the system, other keys are kept.
using SettingsMap = nlohmann::ordered_json;

inline constexpr std::string_view APP_FOLDER = "Varnholt";
inline constexpr std::string_view QQ_INSTALLER_NAME = "QQ9.7.21.29280.exe";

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

// Where resource files are looked for, in order: the executable's folder (installed builds only), the folder
// holding the program's code (the executable's folder when installed, the source tree's root in a
// development build), the current folder. Not de-duplicated, not tested for existence.
std::vector<std::filesystem::path> resource_roots();

// The first existing "resources/QQ9.7.21.29280.exe" or "QQ9.7.21.29280.exe" over the resource roots.
std::optional<std::filesystem::path> find_bundled_qq_installer();

}  // namespace varnholt
