// The main window's receiving end: the poll that drains the event queue and the handler of every event kind.
#include <algorithm>
#include <string>

#include "varnholt/gui.hpp"
#include "varnholt/paths.hpp"

namespace varnholt {

namespace {

bool generation_is(const EventMap* payload, std::int64_t generation) {
  return payload != nullptr && payload->integer("generation") == generation;
}

std::string text_of(const EventMap* payload, const std::string& key) {
  if (payload == nullptr) return "";
  return payload->text(key).value_or("");
}

std::string integer_of(const EventMap* payload, const std::string& key) {
  if (payload == nullptr) return "";
  auto value = payload->integer(key);
  return value ? std::to_string(*value) : "";
}

// The error text that is the whole payload of "fatal" and "workbook_error".
std::string error_payload(const WorkerEvent& event) {
  const std::string* text = std::get_if<std::string>(&event.payload);
  return text != nullptr ? *text : "";
}

}  // namespace

Emit CaptureApp::_emit() const {
  return [queue = events](WorkerEvent event) { queue->put(std::move(event)); };
}

void CaptureApp::_poll_events() {
  if (_destroyed) return;
  while (std::optional<WorkerEvent> event = events->get_nowait()) {
    // One failed handler must not stall the queue: it is reported and the drain goes on.
    try {
      _handle_event(*event);
    } catch (...) {
      _report_failure(std::current_exception());
    }
    // A dialog opened by a handler may have let the user close the window.
    if (_destroyed) return;
  }
  _after(_poll_interval_ms, _poll_command);
}

void CaptureApp::_handle_event(const WorkerEvent& event) {
  const std::string& kind = event.kind;
  const EventMap* map = std::get_if<EventMap>(&event.payload);
  if (kind == "startup_stage") {
    if (!generation_is(map, startup_generation)) return;
    const std::string message = text_of(map, "message");
    _set_text(current_status, message);
    _append_log(message);
  } else if (kind == "startup_windows") {
    auto payload = std::get_if<std::shared_ptr<const StartupWindows>>(&event.payload);
    if (payload == nullptr || *payload == nullptr || (*payload)->generation != startup_generation) return;
    _handle_startup_windows(**payload);
  } else if (kind == "startup_ready") {
    auto payload = std::get_if<std::shared_ptr<const StartupReady>>(&event.payload);
    if (payload == nullptr || *payload == nullptr || (*payload)->generation != startup_generation) return;
    _handle_startup_ready(**payload);
  } else if (kind == "startup_login_required") {
    if (!generation_is(map, startup_generation)) return;
    _finish_preparing("等待 QQ 登录");
    if (map->boolean("launched").value_or(false)) {
      _dialogs->show_info("请登录 QQ", "已启动 QQ。请手动完成登录，看到 QQ 主窗口后重新点击“开始截图”。");
    } else {
      _dialogs->show_error("未检测到 QQ", "没有找到已登录的 QQ 主窗口。");
    }
  } else if (kind == "startup_error") {
    if (!generation_is(map, startup_generation)) return;
    const std::string error = text_of(map, "error");
    _finish_preparing("启动准备失败");
    _append_log("启动准备失败：" + error);
    _dialogs->show_error("无法开始", error);
  } else if (kind == "current") {
    _set_text(current_status, "正在查询 " + text_of(map, "qq") + "（" + integer_of(map, "position") + "/" +
                                  integer_of(map, "count") + "）");
  } else if (kind == "result") {
    auto payload = std::get_if<std::shared_ptr<const CaptureResult>>(&event.payload);
    if (payload != nullptr && *payload != nullptr) _handle_result(*payload);
  } else if (kind == "fatal") {
    const std::string error = error_payload(event);
    _append_log("任务异常：" + error);
    _dialogs->show_error("任务异常", error);
  } else if (kind == "workbook_error") {
    const std::string error = error_payload(event);
    _append_log("图片表格生成失败：" + error);
    _dialogs->show_warning("图片表格生成失败", "CSV 和截图已经保存。\n\n" + error);
  } else if (kind == "finished") {
    _handle_finished(map != nullptr ? *map : EventMap{});
  }
}

void CaptureApp::_handle_startup_windows(const StartupWindows& payload) {
  std::optional<QQWindowInfo> chosen = _select_window(payload.candidates);
  if (_destroyed) return;
  if (!chosen) {
    _finish_preparing("已取消启动");
    return;
  }
  if (payload.request == nullptr) throw TypeError("startup_windows 缺少启动请求");
  _set_text(current_status, "正在初始化截图和图标识别组件…");
  _start_preparation(std::make_shared<const StartupRequest>(payload.request->for_window(chosen->handle)));
}

void CaptureApp::_start_preparation(std::shared_ptr<const StartupRequest> request) {
  preparation = std::make_shared<StartupPreparation>(std::move(request), _emit(), _platform, _kinds);
  // A thread that cannot start must not leave the window preparing for nothing.
  try {
    preparation->start();
  } catch (...) {
    _finish_preparing("启动准备失败");
    throw;
  }
}

void CaptureApp::_handle_startup_ready(const StartupReady& payload) {
  if (payload.request == nullptr || payload.store == nullptr || payload.worker == nullptr) {
    throw TypeError("startup_ready 缺少批次、任务或启动请求");
  }
  preparation = nullptr;
  store = payload.store;
  worker = payload.worker;
  const bool retry = payload.request->store != nullptr;
  if (!retry) results.clear();
  run_completed = 0;
  run_count = static_cast<std::int64_t>(payload.request->numbers.size());
  _tk->call({progress, "configure", "-maximum", run_count, "-value", 0});
  _set_running(true);
  _append_log(retry ? payload.request->log_message : "开始批次：" + path_to_utf8(store->batch_dir));
  // Without its thread the run would never finish: back to idle, and the poll reports the error.
  try {
    worker->start();
  } catch (...) {
    _set_text(current_status, "启动准备失败");
    _set_running(false);
    throw;
  }
}

void CaptureApp::_handle_result(std::shared_ptr<const CaptureResult> result) {
  const CaptureResult& row = *result;
  results[row.qq] = result;
  run_completed += 1;
  const auto success = std::count_if(results.begin(), results.end(),
                                     [](const auto& entry) { return entry.second->status != LOOKUP_FAILED; });
  const auto failed = static_cast<std::int64_t>(results.size()) - success;
  _tk->call({progress, "configure", "-value", std::min(run_completed, run_count)});
  _set_text(count_status, "成功 " + std::to_string(success) + "\u3000失败 " + std::to_string(failed) + "\u3000本轮 " +
                              std::to_string(run_completed) + "/" + std::to_string(run_count));
  std::string recognition;
  if (row.status == PERSON_CAPTURED) {
    recognition = "；图标" + row.recognition_status + "，确认 " + std::to_string(row.confirmed_icon_count) +
                  " 个，待确认 " + std::to_string(row.pending_icon_count) + " 个";
  }
  std::string line = row.qq + "：" + row.status + recognition;
  if (!row.error.empty()) line += "（" + row.error + "）";
  _append_log(line);
}

void CaptureApp::_handle_finished(const EventMap& payload) {
  const bool stopped = payload.boolean("stopped").value_or(false);
  _set_text(current_status, stopped ? "任务已停止" : "任务已完成");
  _set_running(false);
  if (!store) return;
  _set_state(open_folder_button, true);
  _set_state(open_xlsx_button, is_existing_file(store->xlsx_path));
  _set_state(retry_button, !store->failed_numbers().empty());
  _append_log("结果已保存：" + path_to_utf8(store->batch_dir));
}

}  // namespace varnholt
