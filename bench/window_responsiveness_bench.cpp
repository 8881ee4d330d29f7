// How long the window's event loop can stall while a batch runs: a 10 ms Tk timer ticks through a whole
// simulated 200-number batch whose QQ answers at once, and the longest gap between two ticks is reported
// (max_gap_ms; it must stay under 100 ms). Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "test_support.hpp"
#include "varnholt/gui.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/sim/sim_platform.hpp"
#include "varnholt/platform/sim/sim_qq.hpp"

namespace varnholt {
namespace {

constexpr int NUMBERS = 200;
constexpr int TICK_MS = 10;
constexpr double LIMIT_MS = 100;

// Answers the import's file dialog with the list; every box is closed at once.
class QuietDialogs : public Dialogs {
 public:
  explicit QuietDialogs(std::string list) : _list(std::move(list)) {}
  void show_info(const std::string&, const std::string&) override {}
  void show_warning(const std::string&, const std::string&) override {}
  void show_error(const std::string&, const std::string& message) override { errors += message + "\n"; }
  bool ask_yes_no(const std::string&, const std::string&) override { return false; }
  std::string ask_open_file(const std::string&, const std::vector<FileType>&) override { return _list; }
  std::string errors;

 private:
  std::string _list;
};

void BM_LongestEventLoopPauseDuringA200NumberBatch(benchmark::State& state) {
  for (auto _ : state) {
    testing::TempDir temp;
    testing::ScopedEnv app_data("LOCALAPPDATA", path_to_utf8(temp / "appdata"));
    testing::ScopedEnv profile("USERPROFILE", path_to_utf8(temp / "profile"));
    testing::ScopedEnv programs("ProgramFiles", path_to_utf8(temp / "programs"));
    std::filesystem::create_directories(temp / "programs" / "Tencent" / "QQ" / "Bin");
    testing::write_bytes(temp / "programs" / "Tencent" / "QQ" / "Bin" / "QQ.exe", "MZ");

    platform::sim::SimPlatform sim;
    platform::sim::SimQQ qq(sim.desktop);
    std::string list;
    for (int i = 0; i < NUMBERS; ++i) {
      const std::string number = std::to_string(100000 + i);
      list += number + "\n";
      platform::sim::SimCard card{.kind = i % 5 == 0 ? "group" : "person", .delay_s = 0};
      qq.results_for(number, {.rows = {{.text = "张三 " + number, .buttons_delay_s = 0, .card = card}}, .delay_s = 0});
    }
    testing::write_bytes(temp / "list.txt", list);

    auto dialogs = std::make_unique<QuietDialogs>(path_to_utf8(temp / "list.txt"));
    QuietDialogs& boxes = *dialogs;
    CaptureApp app(sim.platform(), std::move(dialogs));
    TkInterp& tk = app.tk();
    tk.call({"update"});

    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    double longest_ms = 0;
    long ticks = 0;
    tk.create_command("bench_tick", [&](const std::vector<std::string>&) {
      const Clock::time_point now = Clock::now();
      longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
      ++ticks;
      tk.call({"after", TICK_MS, "bench_tick"});
      return std::string();
    });

    const Clock::time_point begin = Clock::now();
    tk.call({".container.input.choose", "invoke"});
    tk.call({CaptureApp::start_button, "invoke"});
    last = Clock::now();
    tk.call({"after", TICK_MS, "bench_tick"});
    while (tk.get_var(CaptureApp::current_status) != "任务已完成") {
      tk.do_one_event(true);
      if (!boxes.errors.empty()) break;
    }
    const double batch_s = std::chrono::duration<double>(Clock::now() - begin).count();
    if (!boxes.errors.empty()) state.SkipWithError(boxes.errors.c_str());
    if (app.results.size() != NUMBERS) state.SkipWithError("the batch did not look up every number");
    if (longest_ms >= LIMIT_MS) state.SkipWithError("the event loop stalled for 100 ms or more");
    state.counters["max_gap_ms"] = longest_ms;
    state.counters["ticks"] = static_cast<double>(ticks);
    state.counters["batch_s"] = batch_s;
  }
}
BENCHMARK(BM_LongestEventLoopPauseDuringA200NumberBatch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace varnholt
