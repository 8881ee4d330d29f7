#include "varnholt/settings.hpp"

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "varnholt/errors.hpp"
#include "varnholt/file_io.hpp"
#include "varnholt/json_reader.hpp"
#include "varnholt/json_writer.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/environment.hpp"
#include "varnholt/text.hpp"

namespace varnholt {

namespace fs = std::filesystem;

namespace {

// A settings file is a few hundred bytes; anything this large is not ours and loads as empty.
constexpr std::uintmax_t MAX_SETTINGS_BYTES = 16 * 1024 * 1024;

fs::path expand_home(const std::string& text) {
  if (text.empty() || text[0] != '~') return path_from_utf8(text);
  if (text.size() == 1) return platform::home_dir();
  if (text[1] != '/' && text[1] != '\\') return path_from_utf8(text);  // "~user" is left alone
  return platform::home_dir() / path_from_utf8(text.substr(2));
}

std::string candidate_key(const fs::path& candidate) {
  std::error_code code;
  fs::path absolute = fs::absolute(candidate, code);
  if (code) absolute = candidate;
  fs::path canonical = fs::weakly_canonical(absolute, code);
  std::string text = path_to_utf8(code ? absolute : canonical);
  // A POSIX path need not be UTF-8; such a key is compared as it stands.
  return is_valid_utf8(text) ? to_lower(text) : text;
}

}  // namespace

fs::path app_data_dir() {
  std::optional<std::string> local = platform::get_env("LOCALAPPDATA");
  fs::path base = local ? path_from_utf8(*local) : platform::home_dir() / "AppData" / "Local";
  return base / path_from_utf8(APP_FOLDER);
}

fs::path settings_path() { return app_data_dir() / "settings.json"; }

SettingsMap load_settings() {
  std::string bytes;
  try {
    bytes = read_file(settings_path(), MAX_SETTINGS_BYTES);
  } catch (const OSError&) {
    return SettingsMap::object();
  }
  // The parser would skip a byte-order mark; a strict UTF-8 decode keeps it and then fails to parse.
  if (has_utf8_bom(bytes) || !is_valid_utf8(bytes)) return SettingsMap::object();
  SettingsMap parsed;
  try {
    parsed = parse_json(bytes);
  } catch (const ValueError&) {
    return SettingsMap::object();
  }
  if (!parsed.is_object()) return SettingsMap::object();
  return parsed;
}

void save_settings(const SettingsMap& value) {
  fs::path target = settings_path();
  create_folders(target.parent_path());
  std::string text = write_json(value);
  replace_file(target, text);
}

std::vector<fs::path> find_qq_executables(const std::string& saved_path) {
  std::vector<fs::path> candidates;
  if (!saved_path.empty()) candidates.push_back(normal_path(expand_home(saved_path)));
  for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles"}) {
    std::optional<std::string> folder = platform::get_env(variable);
    if (!folder || folder->empty()) continue;
    fs::path base = path_from_utf8(*folder);
    candidates.push_back(normal_path(base / "Tencent" / "QQ" / "Bin" / "QQ.exe"));
    candidates.push_back(normal_path(base / "Tencent" / "QQ" / "QQ.exe"));
  }
  candidates.push_back(path_from_utf8("C:\\Program Files (x86)\\Tencent\\QQ\\Bin\\QQ.exe"));
  candidates.push_back(path_from_utf8("C:\\Program Files\\Tencent\\QQ\\Bin\\QQ.exe"));

  std::vector<fs::path> found;
  std::unordered_set<std::string> taken;
  for (const fs::path& candidate : candidates) {
    std::string key = candidate_key(candidate);
    if (taken.count(key) != 0 || !is_existing_file(candidate)) continue;
    taken.insert(std::move(key));
    found.push_back(candidate);
  }
  return found;
}

}  // namespace varnholt
