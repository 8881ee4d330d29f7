// The batch store: one batch on disk. It owns the batch folder and its CSV list, status record and log,
// and holds the latest result of every number. Built by the start-up preparation, written by the capture
// worker, read by the main window and the smoke test.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnholt/models.hpp"
#include "varnholt/platform/clock.hpp"

namespace varnholt {

// The column titles of the CSV list, in order.
inline constexpr std::array<std::string_view, 14> CSV_HEADERS = {
    "序号",       "QQ号",       "查询结果", "截图文件", "本地截图路径", "已点亮图标全明细", "图标置信度明细",
    "已确认数量", "待确认数量", "识别状态", "识别错误", "备注",         "错误原因",         "查询时间"};

// USERPROFILE (even when set to the empty text; the home folder when unset) / "Documents" / "Varnholt".
// Creates nothing.
std::filesystem::path default_output_root();

// No lock: one thread at a time uses a store (the start-up thread while constructing it, then the capture
// worker of the current run). The fixed paths and `numbers` never change after construction, so any thread
// may read them at any time. Every file-system failure is thrown as the OSError of the failed step.
class BatchStore {
 public:
  // Without `batch_dir`, makes a folder in `root` (default_output_root() without one) named by the clock's
  // local time, "%Y%m%d_%H%M%S"; when that name is taken (a batch begun in the same second), the first free
  // of "<name>_2", "<name>_3", ... is used, so an earlier batch's files are never replaced. A given
  // `batch_dir` is used unchanged, existing or not, and `root` is ignored. Creates the folder with its
  // parents, "screenshots" and "待确认图标", then writes the status record ("running") and the CSV list.
  // `clock` gives the folder name and every time stamp; it must outlive the store.
  BatchStore(std::vector<std::string> numbers, platform::Clock& clock,
             std::optional<std::filesystem::path> root = std::nullopt,
             std::optional<std::filesystem::path> batch_dir = std::nullopt);
  BatchStore(const BatchStore&) = delete;
  BatchStore& operator=(const BatchStore&) = delete;

  // Fixes the order of the CSV records and the workbook rows.
  const std::vector<std::string> numbers;
  const std::filesystem::path batch_dir;
  const std::filesystem::path screenshot_dir;    // batch_dir / "screenshots"
  const std::filesystem::path pending_icon_dir;  // batch_dir / "待确认图标"
  const std::filesystem::path csv_path;          // batch_dir / "Varnholt清单.csv"
  const std::filesystem::path xlsx_path;         // batch_dir / "Varnholt清单_含图片.xlsx"
  const std::filesystem::path log_path;          // batch_dir / "run.log"
  const std::filesystem::path meta_path;         // batch_dir / "run_meta.json"

  // A new map of the stored results; the records themselves are shared, not copied.
  ResultMap results() const;

  // screenshot_dir / (qq + ".png"); creates and checks nothing.
  std::filesystem::path screenshot_path(const std::string& qq) const;

  // Stores `result` under its qq (replacing an earlier one), then rewrites the CSV list. The record is kept
  // as given and shared. When the write fails, the result is stored all the same and the error is thrown.
  // Throws TypeError for a null result.
  void upsert(std::shared_ptr<const CaptureResult> result);

  // Appends "<time stamp> <message>" and a line break to run.log, every line break written as CR LF.
  void append_log(const std::string& message);

  // Rewrites the CSV list, then the status record with `state`; a failed CSV write leaves the status
  // record as it was.
  void finish(const std::string& state = "completed");

  // Writes the workbook of the stored results over xlsx_path (write_workbook) and returns that path.
  std::filesystem::path export_xlsx() const;

  // The entries of `numbers`, in order (repeats included), whose stored result has the status "查询失败".
  std::vector<std::string> failed_numbers() const;

 private:
  void _write_csv();
  void _write_meta(const std::string& state);

  platform::Clock& _clock;
  ResultMap _results;
};

}  // namespace varnholt
