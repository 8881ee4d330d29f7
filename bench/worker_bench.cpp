// A whole run of the capture worker on the simulated QQ client with every delay at zero: lookups with their
// screenshots, recognition of every person card, the store's CSV rewrite and log entry per number, the
// finish and the workbook. Reports the time per number for 100 and 1,000 numbers, each part of a number's
// work measured on its own, and the worker's own cost on top of those parts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim_batch.hpp"
#include "test_support.hpp"
#include "varnholt/platform/clock.hpp"
#include "varnholt/result_store.hpp"
#include "varnholt/status_words.hpp"
#include "varnholt/timestamp.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/worker.hpp"

namespace {

namespace fs = std::filesystem;
using namespace varnholt;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The whole run, as the window starts it: run() from the first number to "finished".
void BM_WholeRun(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  double loop_s = 0;
  double finish_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testing::TempDir temp;
    testing::SimBatch batch(temp.path(), count);
    auto store = std::make_shared<BatchStore>(batch.numbers, platform::real_clock(), std::nullopt, temp / "batch");
    Clock::time_point started = Clock::now();
    Clock::time_point last_result;
    auto recognizer = testing::SimBatch::recognizer();
    auto worker = std::make_shared<CaptureWorker>(
        batch.numbers, batch.positions, batch.automation(), store,
        [&](WorkerEvent event) {
          if (event.kind == "result") last_result = Clock::now();
        },
        platform::real_clock(), [recognizer] { return recognizer; });
    state.ResumeTiming();
    started = Clock::now();
    worker->run();
    state.PauseTiming();
    loop_s += std::chrono::duration<double>(last_result - started).count();
    finish_s += seconds_since(last_result);
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ms_per_number"] = loop_s / runs / count * 1000;
  state.counters["finish_and_workbook_ms"] = finish_s / runs * 1000;
}
BENCHMARK(BM_WholeRun)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Times every lookup that passes through it.
class TimedAutomation : public Automation {
 public:
  explicit TimedAutomation(std::shared_ptr<Automation> inner) : _inner(std::move(inner)) {}
  CaptureOutcome query_and_capture(const std::string& qq, const fs::path& screenshot_path) override {
    const Clock::time_point at = Clock::now();
    last_start = at;
    try {
      CaptureOutcome outcome = _inner->query_and_capture(qq, screenshot_path);
      seconds += seconds_since(at);
      return outcome;
    } catch (...) {
      seconds += seconds_since(at);
      throw;
    }
  }
  double seconds = 0;
  Clock::time_point last_start;

 private:
  std::shared_ptr<Automation> _inner;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The same numbers with the worker's parts called by hand, each timed: the lookup, the recognition of a
// person card, the store (log entry and upsert). Then the worker's loop over a fresh copy of the batch, its
// lookups timed as they pass. The worker's own cost per number is what its loop takes beyond its lookups,
// less what recognition and the store took by hand; the lookups, half of the time and its noisiest part,
// are thus measured inside each run. Each iteration gives one estimate; their median and the difference of
// the two sides' fastest runs are reported. On a busy machine both wander by a millisecond or two, so the
// worker's code between its parts is also timed directly: from "current" to the lookup's start, and from
// "result" to the next "current" (what stays unmeasured is building one record and one log line).
void BM_PartsAndWorkerOverhead(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  double lookup_s = 0, recognition_s = 0, store_s = 0, parts_s = 0, loop_s = 0;
  std::vector<double> overheads_ms;
  std::vector<double> worker_beyond_lookups_ms;
  std::vector<double> hand_recognition_and_store_ms;
  double between_parts_s = 0;
  platform::Clock& clock = platform::real_clock();
  auto recognizer = testing::SimBatch::recognizer();
  int round = 0;
  for (auto _ : state) {
    double hand_recognition_and_store_s = 0;
    double worker_loop_s = 0;
    double worker_lookup_s = 0;
    auto by_hand = [&] {
      testing::TempDir temp;
      testing::SimBatch batch(temp.path(), count);
      BatchStore store(batch.numbers, clock, std::nullopt, temp / "batch");
      auto automation = std::make_shared<TimedAutomation>(batch.automation());
      const Clock::time_point parts_started = Clock::now();
      for (const std::string& qq : batch.numbers) {
        const fs::path screenshot = store.screenshot_path(qq);
        auto result = std::make_shared<CaptureResult>(
            CaptureResult{.index = batch.positions.at(qq), .qq = qq, .checked_at = iso_timestamp(clock.wall_now())});
        try {
          CaptureOutcome outcome = automation->query_and_capture(qq, screenshot);
          result->status = outcome.status;
        } catch (const std::exception&) {
          result->status = LOOKUP_FAILED;
        }
        Clock::time_point at = Clock::now();
        if (result->status == PERSON_CAPTURED) {
          RecognitionResult recognition = recognizer->recognise(screenshot, qq, store.pending_icon_dir);
          result->icon_details = recognition.icon_details();
          result->icon_confidence_details = recognition.confidence_details();
          recognition_s += seconds_since(at);
        }
        const Clock::time_point stored = Clock::now();
        store.append_log(qq + " " + result->status);
        store.upsert(result);
        store_s += seconds_since(stored);
        hand_recognition_and_store_s += seconds_since(at);
      }
      parts_s += seconds_since(parts_started);
      lookup_s += automation->seconds;
    };
    auto by_worker = [&] {
      testing::TempDir temp;
      testing::SimBatch batch(temp.path(), count);
      auto store = std::make_shared<BatchStore>(batch.numbers, clock, std::nullopt, temp / "batch");
      auto automation = std::make_shared<TimedAutomation>(batch.automation());
      Clock::time_point last_result;
      Clock::time_point last_current;
      bool any_result = false;
      CaptureWorker worker(
          batch.numbers, batch.positions, automation, store,
          [&](WorkerEvent event) {
            const Clock::time_point now = Clock::now();
            if (event.kind == "current") {
              if (any_result) between_parts_s += std::chrono::duration<double>(now - last_result).count();
              last_current = now;
            } else if (event.kind == "result") {
              between_parts_s += std::chrono::duration<double>(automation->last_start - last_current).count();
              last_result = now;
              any_result = true;
            }
          },
          clock, [recognizer] { return recognizer; });
      const Clock::time_point started = Clock::now();
      worker.run();
      worker_loop_s = std::chrono::duration<double>(last_result - started).count();
      worker_lookup_s = automation->seconds;
    };
    // Whichever run goes second meets the first one's files still being written back: alternate the order.
    if (round++ % 2 == 0) {
      by_hand();
      by_worker();
    } else {
      by_worker();
      by_hand();
    }
    loop_s += worker_loop_s;
    overheads_ms.push_back((worker_loop_s - worker_lookup_s - hand_recognition_and_store_s) * 1000 / count);
    worker_beyond_lookups_ms.push_back((worker_loop_s - worker_lookup_s) * 1000 / count);
    hand_recognition_and_store_ms.push_back(hand_recognition_and_store_s * 1000 / count);
  }
  const double per = 1000.0 / static_cast<double>(state.iterations()) / count;
  state.counters["lookup_ms"] = lookup_s * per;
  state.counters["recognition_ms"] = recognition_s * per;
  state.counters["store_ms"] = store_s * per;
  state.counters["parts_ms"] = parts_s * per;
  state.counters["worker_loop_ms"] = loop_s * per;
  state.counters["worker_overhead_median_ms"] = median(overheads_ms);
  state.counters["worker_overhead_fastest_ms"] =
      *std::min_element(worker_beyond_lookups_ms.begin(), worker_beyond_lookups_ms.end()) -
      *std::min_element(hand_recognition_and_store_ms.begin(), hand_recognition_and_store_ms.end());
  state.counters["worker_between_parts_us"] = between_parts_s * per * 1000;
}
BENCHMARK(BM_PartsAndWorkerOverhead)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartsAndWorkerOverhead)->Arg(1000)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
