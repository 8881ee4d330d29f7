#include "varnholt/result_store.hpp"

#include <nlohmann/json.hpp>

#include "varnholt/csv_writer.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/file_io.hpp"
#include "varnholt/json_writer.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/environment.hpp"
#include "varnholt/status_words.hpp"
#include "varnholt/timestamp.hpp"
#include "varnholt/workbook_export.hpp"

namespace varnholt {

namespace fs = std::filesystem;

namespace {


// Claims the time-named folder by creating it: mkdir fails for a name already taken, also when another
// store in this or another process took it a moment ago, so a clash moves on to the next suffix instead of
// sharing (and overwriting) an earlier batch's folder.
fs::path claim_batch_dir(const fs::path& root, const std::string& name) {
  if (!root.empty()) create_folders(root);
  for (int suffix = 1;; ++suffix) {
    fs::path candidate = root / path_from_utf8(suffix == 1 ? name : name + "_" + std::to_string(suffix));
    std::error_code code;
    bool created = fs::create_directory(candidate, code);
    if (created) return candidate;
    if (code && code != std::errc::file_exists) throw_os_error(code, candidate);
  }
}

fs::path choose_batch_dir(const std::optional<fs::path>& root, const std::optional<fs::path>& batch_dir,
                          platform::Clock& clock) {
  if (batch_dir) return *batch_dir;
  return claim_batch_dir(root ? *root : default_output_root(), batch_folder_name(clock.wall_now()));
}

// The log's every line break, LF, CR or CR LF, becomes CR LF.
std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void append_record(std::string& out, const CaptureResult& result) {
  const std::string index = std::to_string(result.index);
  const std::string confirmed = std::to_string(result.confirmed_icon_count);
  const std::string pending = std::to_string(result.pending_icon_count);
  const std::array<std::string_view, 14> fields = {index,
                                                   result.qq,
                                                   result.status,
                                                   result.screenshot_file,
                                                   result.screenshot_path,
                                                   result.icon_details,
                                                   result.icon_confidence_details,
                                                   confirmed,
                                                   pending,
                                                   result.recognition_status,
                                                   result.recognition_error,
                                                   result.remark,
                                                   result.error,
                                                   result.checked_at};
  append_csv_record(out, fields);
}

}  // namespace

fs::path default_output_root() {
  std::optional<std::string> profile = platform::get_env("USERPROFILE");
  fs::path base = profile ? path_from_utf8(*profile) : platform::home_dir();
  return base / "Documents" / "Varnholt";
}

BatchStore::BatchStore(std::vector<std::string> numbers_, platform::Clock& clock, std::optional<fs::path> root,
                       std::optional<fs::path> batch_dir_)
    : numbers(std::move(numbers_)),
      batch_dir(choose_batch_dir(root, batch_dir_, clock)),
      screenshot_dir(batch_dir / "screenshots"),
      pending_icon_dir(batch_dir / path_from_utf8("待确认图标")),
      csv_path(batch_dir / path_from_utf8("Varnholt清单.csv")),
      xlsx_path(batch_dir / path_from_utf8("Varnholt清单_含图片.xlsx")),
      log_path(batch_dir / "run.log"),
      meta_path(batch_dir / "run_meta.json"),
      _clock(clock) {
  create_folders(batch_dir);
  create_folders(screenshot_dir);
  create_folders(pending_icon_dir);
  _write_meta("running");
  _write_csv();
}

ResultMap BatchStore::results() const { return _results; }

fs::path BatchStore::screenshot_path(const std::string& qq) const {
  return screenshot_dir / path_from_utf8(qq + ".png");
}

void BatchStore::upsert(std::shared_ptr<const CaptureResult> result) {
  if (!result) throw TypeError("BatchStore.upsert needs a result, not none");
  std::string qq = result->qq;
  _results.insert_or_assign(std::move(qq), std::move(result));
  _write_csv();
}

void BatchStore::append_log(const std::string& message) {
  append_file(log_path, iso_timestamp(_clock.wall_now()) + " " + with_crlf(message) + "\r\n");
}

void BatchStore::finish(const std::string& state) {
  _write_csv();
  _write_meta(state);
}

fs::path BatchStore::export_xlsx() const { return write_workbook(xlsx_path, numbers, _results); }

std::vector<std::string> BatchStore::failed_numbers() const {
  std::vector<std::string> failed;
  for (const std::string& number : numbers) {
    auto found = _results.find(number);
    if (found != _results.end() && found->second->status == LOOKUP_FAILED) failed.push_back(number);
  }
  return failed;
}

void BatchStore::_write_csv() {
  std::string text = "\xEF\xBB\xBF";
  text.reserve(512 + 320 * _results.size());
  append_csv_record(text, CSV_HEADERS);
  for (const std::string& number : numbers) {
    auto found = _results.find(number);
    if (found != _results.end()) append_record(text, *found->second);
  }
  replace_file(csv_path, text);
}

void BatchStore::_write_meta(const std::string& state) {
  nlohmann::ordered_json meta = nlohmann::ordered_json::object();
  meta["state"] = state;
  meta["number_count"] = numbers.size();
  meta["result_count"] = _results.size();
  meta["batch_dir"] = path_to_utf8(batch_dir);
  meta["xlsx"] = path_to_utf8(xlsx_path);
  meta["updated_at"] = iso_timestamp(_clock.wall_now());
  replace_file(meta_path, write_json(meta));
}

}  // namespace varnholt
