// A whole run of the capture worker on the simulated QQ client with every delay at zero: lookups with their
// screenshots, recognition of every person card, the store's CSV rewrite and log entry per number, the
// finish and the workbook. Reports the time per number for 100 and 1,000 numbers, each part of a number's
// work measured on its own, and the worker's own cost on top of those parts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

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

// The same numbers with the worker's parts called by hand, each timed: the lookup, the recognition of a
// person card, the store (log entry and upsert). Then the worker's loop over a fresh copy of the batch: what
// it takes beyond the parts is the worker's own cost per number.
void BM_PartsAndWorkerOverhead(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  double lookup_s = 0, recognition_s = 0, store_s = 0, parts_s = 0, loop_s = 0;
  platform::Clock& clock = platform::real_clock();
  auto recognizer = testing::SimBatch::recognizer();
  for (auto _ : state) {
    {
      testing::TempDir temp;
      testing::SimBatch batch(temp.path(), count);
      BatchStore store(batch.numbers, clock, std::nullopt, temp / "batch");
      auto automation = batch.automation();
      const Clock::time_point parts_started = Clock::now();
      for (const std::string& qq : batch.numbers) {
        const fs::path screenshot = store.screenshot_path(qq);
        auto result = std::make_shared<CaptureResult>(
            CaptureResult{.index = batch.positions.at(qq), .qq = qq, .checked_at = iso_timestamp(clock.wall_now())});
        Clock::time_point at = Clock::now();
        try {
          CaptureOutcome outcome = automation->query_and_capture(qq, screenshot);
          result->status = outcome.status;
        } catch (const std::exception&) {
          result->status = LOOKUP_FAILED;
        }
        lookup_s += seconds_since(at);
        if (result->status == PERSON_CAPTURED) {
          at = Clock::now();
          RecognitionResult recognition = recognizer->recognise(screenshot, qq, store.pending_icon_dir);
          result->icon_details = recognition.icon_details();
          result->icon_confidence_details = recognition.confidence_details();
          recognition_s += seconds_since(at);
        }
        at = Clock::now();
        store.append_log(qq + " " + result->status);
        store.upsert(result);
        store_s += seconds_since(at);
      }
      parts_s += seconds_since(parts_started);
    }
    {
      testing::TempDir temp;
      testing::SimBatch batch(temp.path(), count);
      auto store = std::make_shared<BatchStore>(batch.numbers, clock, std::nullopt, temp / "batch");
      Clock::time_point last_result;
      CaptureWorker worker(
          batch.numbers, batch.positions, batch.automation(), store,
          [&](WorkerEvent event) {
            if (event.kind == "result") last_result = Clock::now();
          },
          clock, [recognizer] { return recognizer; });
      const Clock::time_point started = Clock::now();
      worker.run();
      loop_s += std::chrono::duration<double>(last_result - started).count();
    }
  }
  const double per = 1000.0 / static_cast<double>(state.iterations()) / count;
  state.counters["lookup_ms"] = lookup_s * per;
  state.counters["recognition_ms"] = recognition_s * per;
  state.counters["store_ms"] = store_s * per;
  state.counters["parts_ms"] = parts_s * per;
  state.counters["worker_loop_ms"] = loop_s * per;
  state.counters["worker_overhead_ms"] = (loop_s - parts_s) * per;
}
BENCHMARK(BM_PartsAndWorkerOverhead)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
