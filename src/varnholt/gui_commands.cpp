// The main window's commands: QQ detection and choice, the installer, the import, start and retry, pause,
// stop, the two open commands and the close flow that waits for the worker.
#include <nlohmann/json.hpp>
#include <string>

#include "varnholt/gui.hpp"
#include "varnholt/input_loader.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/resource_search.hpp"
#include "varnholt/text.hpp"

namespace varnholt {

namespace {

constexpr int CLOSE_CHECK_MS = 200;
constexpr const char* WAIT_THEN_CLOSE_COMMAND = "varnholt_wait_then_close";

std::string saved_qq_exe(const SettingsMap& settings) {
  if (!settings.is_object() || !settings.contains("qq_exe")) return "";
  const auto& value = settings["qq_exe"];
  if (value.is_null()) return "";
  return value.is_string() ? value.get<std::string>() : value.dump();
}

PositionMap positions_in(const std::vector<std::string>& numbers) {
  PositionMap positions;
  std::int64_t position = 0;
  for (const std::string& number : numbers) positions.emplace(number, ++position);
  return positions;
}

}  // namespace

void CaptureApp::_detect_qq(bool silent) {
  std::vector<std::filesystem::path> found = find_qq_executables(saved_qq_exe(settings));
  qq_exe = found.empty() ? std::nullopt : std::optional(found.front());
  if (qq_exe) {
    _set_text(qq_status, "已找到 QQ：" + path_to_utf8(*qq_exe));
    _set_state(install_button, false);
    settings["qq_exe"] = path_to_utf8(*qq_exe);
    _save_settings(silent);
    return;
  }
  _set_text(qq_status, "未找到已安装的 QQ 9.7.21");
  _set_state(install_button, find_bundled_qq_installer().has_value());
  if (!silent) _dialogs->show_warning("未找到 QQ", "请安装 QQ 9.7.21，或者手动选择安装目录中的 QQ.exe。");
}

// The path stays in force for this run whether or not it could be saved; the user learns that the next
// start will not remember it (in the log during the window's construction, where no box may interrupt).
void CaptureApp::_save_settings(bool silent) {
  try {
    save_settings(settings);
  } catch (const std::exception& error) {
    if (silent) {
      _append_log("无法保存设置：" + std::string(error.what()));
    } else {
      _dialogs->show_warning(
          "无法保存设置",
          "本次仍使用这个 QQ.exe，但设置文件没有保存，下次启动需要重新检测或选择。\n\n" + std::string(error.what()));
    }
  }
}

void CaptureApp::_choose_qq_exe() {
  const std::string chosen =
      _dialogs->ask_open_file("选择 QQ.exe", {{"QQ 可执行文件", {"QQ.exe"}}, {"EXE", {"*.exe"}}});
  if (chosen.empty()) return;
  const std::filesystem::path path = normal_path(path_from_utf8(chosen));
  if (to_lower(path_to_utf8(path.filename())) != "qq.exe") {
    _dialogs->show_error("文件不正确", "请选择安装目录中的 QQ.exe，不要选择 QQ 安装包。");
    return;
  }
  qq_exe = path;
  settings["qq_exe"] = path_to_utf8(path);
  _save_settings(false);
  _set_text(qq_status, "已选择 QQ：" + path_to_utf8(path));
  _set_state(install_button, false);
}

void CaptureApp::_install_qq() {
  std::optional<std::filesystem::path> installer = find_bundled_qq_installer();
  if (!installer) {
    _dialogs->show_error("缺少安装文件", "安装包中没有找到 QQ9.7.21.29280.exe。");
    return;
  }
  try {
    _platform.processes.start(*installer, installer->parent_path());
    _dialogs->show_info("QQ 安装", "已打开 QQ 官方安装程序。安装完成后返回本工具并点击“重新检测”。");
  } catch (const std::exception& error) {
    _dialogs->show_error("无法启动安装程序", error.what());
  }
}

void CaptureApp::_choose_input() {
  const std::string chosen = _dialogs->ask_open_file(
      "选择 QQ 号码文件", {{"号码文件", {"*.txt", "*.csv"}}, {"TXT", {"*.txt"}}, {"CSV", {"*.csv"}}});
  if (chosen.empty()) return;
  ImportSummary summary;
  try {
    summary = load_numbers(path_from_utf8(chosen));
  } catch (const std::exception& error) {
    _dialogs->show_error("无法读取号码", error.what());
    return;
  }
  _set_text(input_path, chosen);
  _set_text(import_status, "有效 " + std::to_string(summary.numbers.size()) + " 个，重复 " +
                               std::to_string(summary.duplicate_count) + " 个，非法 " +
                               std::to_string(summary.invalid_count) + " 行");
  import_summary = std::move(summary);
}

void CaptureApp::_start() {
  if (worker && worker->is_alive()) return;
  if (!import_summary || import_summary->numbers.empty()) {
    _dialogs->show_warning("没有号码", "请先选择包含 QQ 号的 TXT 或 CSV 文件。");
    return;
  }
  if (!qq_exe) {
    _detect_qq(false);
    if (!qq_exe) return;
  }
  _begin_startup(import_summary->numbers, nullptr, "开始新批次");
}

void CaptureApp::_begin_startup(const std::vector<std::string>& numbers, std::shared_ptr<BatchStore> batch,
                                const std::string& log_message) {
  startup_generation += 1;
  auto request = std::make_shared<StartupRequest>();
  request->generation = startup_generation;
  request->numbers = numbers;
  // A retry numbers its results by the batch's own list: a list imported since then is another batch's.
  request->index_by_qq = positions_in(batch ? batch->numbers : import_summary->numbers);
  request->qq_exe = qq_exe;
  request->store = std::move(batch);
  request->log_message = log_message;
  _set_preparing(true);
  _set_text(current_status, "正在检测已登录的 QQ 窗口…");
  _append_log("正在准备任务，界面可继续响应…");
  _start_preparation(std::move(request));
}

void CaptureApp::_retry_failed() {
  if (!store || !import_summary) return;
  std::vector<std::string> failed = store->failed_numbers();
  if (failed.empty()) {
    _dialogs->show_info("无需重试", "当前批次没有查询失败的号码。");
    return;
  }
  const std::string message = "开始重试 " + std::to_string(failed.size()) + " 个失败号码";
  _begin_startup(failed, store, message);
}

void CaptureApp::_toggle_pause() {
  if (!worker) return;
  if (worker->pause_event) {
    worker->resume();
    _tk->call({pause_button, "configure", "-text", "暂停"});
    _set_text(current_status, "继续执行");
  } else {
    worker->pause();
    _tk->call({pause_button, "configure", "-text", "继续"});
    _set_text(current_status, "将在当前号码完成后暂停");
  }
}

void CaptureApp::_stop() {
  if (!worker || !worker->is_alive()) return;
  worker->stop();
  _set_text(current_status, "正在安全停止…");
  _append_log("已请求停止，将在当前号码完成后结束");
}

// The shell's answer to a missing folder differs by desktop (a silent no-op on some): say so ourselves.
void CaptureApp::_open_result_folder() {
  if (!store) return;
  try {
    std::error_code code;
    if (!std::filesystem::is_directory(store->batch_dir, code)) {
      throw FileNotFoundError("找不到结果目录：" + path_to_utf8(store->batch_dir));
    }
    _platform.shell.open(store->batch_dir);
  } catch (const std::exception& error) {
    _dialogs->show_error("无法打开结果目录", error.what());
  }
}

void CaptureApp::_open_xlsx() {
  if (!store || !is_existing_file(store->xlsx_path)) return;
  try {
    _platform.shell.open(store->xlsx_path);
  } catch (const std::exception& error) {
    _dialogs->show_error("无法打开图片表格", error.what());
  }
}

void CaptureApp::_on_close() {
  if (preparation && preparation->is_alive()) {
    // Whatever that preparation still reports is stale; it ends with the process.
    startup_generation += 1;
    destroy();
    return;
  }
  if (worker && worker->is_alive()) {
    if (_dialogs->ask_yes_no("任务仍在运行", "任务尚未完成。是否请求停止并关闭程序？")) {
      worker->stop();
      _after(CLOSE_CHECK_MS, WAIT_THEN_CLOSE_COMMAND);
    }
    return;
  }
  destroy();
}

void CaptureApp::_wait_then_close() {
  if (_destroyed) return;
  if (worker && worker->is_alive()) {
    _after(CLOSE_CHECK_MS, WAIT_THEN_CLOSE_COMMAND);
    return;
  }
  destroy();
}

}  // namespace varnholt
