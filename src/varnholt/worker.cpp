#include "varnholt/worker.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "varnholt/errors.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/status_words.hpp"
#include "varnholt/timestamp.hpp"

namespace varnholt {

namespace {

constexpr double PAUSE_STEP_S = 0.2;
constexpr const char* NO_TEMPLATE_LIBRARY = "图标模板库不可用";

std::shared_ptr<const RecognitionService> default_recognizer() {
  return std::make_shared<const RecognitionService>(RecognitionService::from_default());
}

}  // namespace

CaptureWorker::CaptureWorker(std::vector<std::string> numbers, PositionMap index_by_qq,
                             std::shared_ptr<Automation> automation, std::shared_ptr<BatchStore> store, Emit emit,
                             platform::Clock& clock, RecognizerSource recognizer_source)
    : BackgroundThread("qq-capture-worker"),
      numbers(std::move(numbers)),
      index_by_qq(std::move(index_by_qq)),
      automation(std::move(automation)),
      store(std::move(store)),
      emit(std::move(emit)),
      _clock(clock) {
  try {
    recognizer = recognizer_source ? recognizer_source() : default_recognizer();
  } catch (const std::exception& error) {
    recognizer = nullptr;
    recognizer_error = error.what();
  } catch (...) {
    recognizer = nullptr;
  }
  // Numbers without a position get one after every position the run can know of: those of the map and those
  // of the batch's own list. So they never share an index with a listed number.
  std::int64_t last = this->store ? static_cast<std::int64_t>(this->store->numbers.size()) : 0;
  for (const auto& [qq, index] : this->index_by_qq) last = std::max(last, index);
  _next_spare_index = last + 1;
}

void CaptureWorker::pause() { pause_event.store(true); }

void CaptureWorker::resume() { pause_event.store(false); }

void CaptureWorker::stop() {
  stop_event.store(true);
  pause_event.store(false);
}

std::int64_t CaptureWorker::_index_of(const std::string& qq) {
  // A retry after another file was imported brings a map that need not hold the batch's failed numbers.
  // Their place in the batch's own list is the index the batch's first run gave them.
  if (auto entry = index_by_qq.find(qq); entry != index_by_qq.end()) return entry->second;
  const std::vector<std::string>& listed = store->numbers;
  if (auto at = std::find(listed.begin(), listed.end(), qq); at != listed.end()) return (at - listed.begin()) + 1;
  return _next_spare_index++;
}

void CaptureWorker::run() {
  bool stopped = false;
  // An error that no guard covers still lets "finished" go out first; it is thrown afterwards.
  std::exception_ptr unguarded;

  try {
    const auto count = static_cast<std::int64_t>(numbers.size());
    std::int64_t position = 0;
    for (const std::string& qq : numbers) {
      ++position;
      while (pause_event.load() && !stop_event.load()) _clock.sleep(PAUSE_STEP_S);
      if (stop_event.load()) {
        stopped = true;
        break;
      }
      emit({"current", EventMap{{"qq", qq}, {"position", position}, {"count", count}}});
      const std::filesystem::path screenshot = store->screenshot_path(qq);
      const std::string checked_at = iso_timestamp(_clock.wall_now());
      const std::int64_t index = _index_of(qq);

      std::shared_ptr<CaptureResult> result;
      try {
        CaptureOutcome outcome = automation->query_and_capture(qq, screenshot);
        result = std::make_shared<CaptureResult>(CaptureResult{
            .index = index,
            .qq = qq,
            .status = outcome.status,
            .screenshot_file = path_to_utf8(screenshot.filename()),
            .screenshot_path = path_to_utf8(screenshot),
            .remark = outcome.remark,
            .checked_at = checked_at,
        });
        if (result->status == PERSON_CAPTURED) _recognise(*result, screenshot);
        store->append_log(qq + " " + outcome.status + "；图标识别 " + result->recognition_status + "，确认 " +
                          std::to_string(result->confirmed_icon_count) + " 个，待确认 " +
                          std::to_string(result->pending_icon_count) + " 个");
      } catch (...) {
        const std::string text = error_text(std::current_exception());
        result = std::make_shared<CaptureResult>(CaptureResult{
            .index = index,
            .qq = qq,
            .status = LOOKUP_FAILED,
            .remark = "资料卡截图对应 QQ 号：" + qq,
            .error = text,
            .checked_at = checked_at,
        });
        store->append_log(qq + " 查询失败：" + text);
      }
      store->upsert(result);
      emit({"result", std::shared_ptr<const CaptureResult>(result)});
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    try {
      const std::string text = error_text(error);
      store->append_log("工作线程异常：" + text + "\n" + error_trace(error));
      emit({"fatal", text});
    } catch (...) {
      unguarded = std::current_exception();
    }
  }

  try {
    store->finish(stopped ? "stopped" : "completed");
    try {
      store->export_xlsx();
    } catch (...) {
      const std::string text = error_text(std::current_exception());
      store->append_log("图片表格生成失败：" + text);
      emit({"workbook_error", text});
    }
  } catch (...) {
    if (!unguarded) unguarded = std::current_exception();
  }

  emit({"finished", EventMap{{"stopped", stopped}}});
  if (unguarded) std::rethrow_exception(unguarded);
}

void CaptureWorker::_recognise(CaptureResult& result, const std::filesystem::path& screenshot) {
  if (!recognizer) {
    result.recognition_status = CARD_NEEDS_REVIEW;
    result.recognition_error = recognizer_error.empty() ? NO_TEMPLATE_LIBRARY : recognizer_error;
    return;
  }
  try {
    const RecognitionResult recognition = recognizer->recognise(screenshot, result.qq, store->pending_icon_dir);
    // Every derived value first, so a failing one leaves the result's figures as they were.
    std::string icon_details = recognition.icon_details();
    std::string confidence_details = recognition.confidence_details();
    result.icon_details = std::move(icon_details);
    result.icon_confidence_details = std::move(confidence_details);
    result.confirmed_icon_count = recognition.confirmed_count();
    result.pending_icon_count = recognition.pending_count();
    result.recognition_status = recognition.status;
    result.recognition_error = recognition.error;
  } catch (...) {
    result.recognition_status = CARD_NEEDS_REVIEW;
    result.recognition_error = error_text(std::current_exception());
  }
}

}  // namespace varnholt
