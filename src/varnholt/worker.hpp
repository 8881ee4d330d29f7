// The capture worker: the thread of one run of a batch (the whole list, or a retry of its failed numbers).
// It looks each number up, has a person card's badges recognised, logs, stores and reports every result,
// obeys pause and stop between numbers, and finishes the store and the workbook. Built on the start-up
// thread, started and steered by the main window.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varnholt/background_thread.hpp"
#include "varnholt/icon_recognition.hpp"
#include "varnholt/models.hpp"
#include "varnholt/platform/clock.hpp"
#include "varnholt/result_store.hpp"
#include "varnholt/worker_event.hpp"

namespace varnholt {

// A number's 1-based position in the imported list.
using PositionMap = std::unordered_map<std::string, std::int64_t>;

// What the worker looks numbers up with: QQAutomation's lookup (through DeferredAutomation) or a test's.
class Automation {
 public:
  virtual ~Automation() = default;
  // As QQAutomation::query_and_capture: the outcome, or any error of the lookup.
  virtual CaptureOutcome query_and_capture(const std::string& qq, const std::filesystem::path& screenshot_path) = 0;
};

class CaptureWorker : public BackgroundThread {
 public:
  // Copies the list and the map; builds the recognition service over the default template library unless
  // `recognizer` is given (on the calling thread, the start-up preparation's). A failure to build it is kept
  // as `recognizer_error` (its message alone) and is no error of the constructor. `clock` serves the pause
  // wait and the time stamps; it and the store must outlive the worker. Starts nothing.
  CaptureWorker(std::vector<std::string> numbers, PositionMap index_by_qq, std::shared_ptr<Automation> automation,
                std::shared_ptr<BatchStore> store, Emit emit, platform::Clock& clock,
                std::shared_ptr<const RecognitionService> recognizer = nullptr);

  // Flags; any thread, any time, no effect once the run has ended.
  void pause();
  void resume();
  // Sets stop and clears pause, so a paused worker leaves its wait.
  void stop();

  // The run: every outcome is an event; "finished" is always the last.
  void run() override;

  const std::vector<std::string> numbers;
  const PositionMap index_by_qq;
  const std::shared_ptr<Automation> automation;
  const std::shared_ptr<BatchStore> store;
  const Emit emit;
  std::string recognizer_error;
  std::shared_ptr<const RecognitionService> recognizer;
  std::atomic<bool> pause_event{false};
  std::atomic<bool> stop_event{false};

 private:
  void _recognise(CaptureResult& result, const std::filesystem::path& screenshot);

  platform::Clock& _clock;
};

}  // namespace varnholt
