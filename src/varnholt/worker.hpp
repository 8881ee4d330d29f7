// The capture worker: the thread of one run of a batch (the whole list, or a retry of its failed numbers).
// It looks each number up, has a person card's badges recognised, logs, stores and reports every result,
// obeys pause and stop between numbers, and finishes the store and the workbook. Built on the start-up
// thread, started and steered by the main window.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// Where the worker gets its recognition service from. Empty: RecognitionService::from_default().
using RecognizerSource = std::function<std::shared_ptr<const RecognitionService>()>;

class CaptureWorker : public BackgroundThread {
 public:
  // Copies the list and the map and gets the recognition service from `recognizer_source` on the calling
  // thread (the start-up preparation's), so the template library is loaded once per run. A failure to get
  // it leaves `recognizer` null and keeps the error's message alone as `recognizer_error`; it is no error
  // of the constructor. `clock` serves the pause wait and the time stamps and must outlive the worker; the
  // store must not be null. Starts nothing; make it with std::make_shared (start() needs a shared owner).
  CaptureWorker(std::vector<std::string> numbers, PositionMap index_by_qq, std::shared_ptr<Automation> automation,
                std::shared_ptr<BatchStore> store, Emit emit, platform::Clock& clock,
                RecognizerSource recognizer_source = {});

  // Flags; any thread, any time, no effect once the run has ended.
  void pause();
  void resume();
  // Sets stop and clears pause, so a paused worker leaves its wait.
  void stop();

  // The run: every outcome is an event; "finished" is always the last. An error that no guard covers
  // (finishing the store, or the handling of the loop's or the export's error) is thrown after "finished".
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
  // The number's entry in index_by_qq; without one, its place in the store's list; else the next position
  // after every one the map and the list hold.
  std::int64_t _index_of(const std::string& qq);

  platform::Clock& _clock;
  std::int64_t _next_spare_index = 1;
};

}  // namespace varnholt
