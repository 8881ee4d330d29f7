// The start-up preparation on the simulated desktop with the system's default kinds (QQAutomation, the
// batch store in the profile's Documents folder, the capture worker over the shipped library): every row of
// its event table, its failures, the retry that continues a store, the window choice's second request, and
// the automation object that is made on the capture thread at its first lookup.
#include "varnholt/startup.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "batch_files.hpp"
#include "test_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/event_queue.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/sim/sim_platform.hpp"
#include "varnholt/platform/sim/sim_qq.hpp"

namespace varnholt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::sim::SimQQ;

std::string describe(const WorkerEvent& event) {
  std::string inside;
  if (const auto* map = std::get_if<EventMap>(&event.payload)) {
    for (const auto& [key, value] : map->entries()) {
      inside += inside.empty() ? "" : " ";
      if (const auto* number = std::get_if<std::int64_t>(&value)) inside += std::to_string(*number);
      if (const auto* flag = std::get_if<bool>(&value)) inside += *flag ? "launched" : "not launched";
      if (const auto* text = std::get_if<std::string>(&value)) inside += *text;
    }
  } else if (const auto* windows = std::get_if<std::shared_ptr<const StartupWindows>>(&event.payload)) {
    inside = std::to_string((*windows)->generation);
    for (const QQWindowInfo& candidate : (*windows)->candidates) inside += " " + candidate.label();
  } else if (const auto* ready = std::get_if<std::shared_ptr<const StartupReady>>(&event.payload)) {
    inside = std::to_string((*ready)->generation);
  }
  return event.kind + "(" + inside + ")";
}

const char* const LOOKING = "正在检测已登录的 QQ 窗口…";
const char* const BUILDING = "正在初始化截图和图标识别组件…";

// One start on its own simulated desktop, with `windows` logged-in QQ main windows.
class Start {
 public:
  explicit Start(int windows = 1) {
    sim->desktop.pauses = platform::sim::SimDesktop::Pauses::none();
    for (int i = 0; i < windows; ++i) {
      qq.push_back(std::make_unique<SimQQ>(sim->desktop, 4242 + i, platform::Rect{100 + 50 * i, 100, 400, 800}));
    }
  }

  StartupRequest request(std::int64_t generation = 7) const {
    return {.generation = generation,
            .numbers = {"10001", "10002"},
            .index_by_qq = {{"10001", 1}, {"10002", 2}},
            .qq_exe = std::nullopt};
  }

  // Runs a preparation of `asked` on the calling thread; returns its events, one line each.
  std::string prepare(const StartupRequest& asked, StartupPreparation::Kinds kinds = {}) {
    kinds.automation_type.list_main_windows = [this] {
      ++listings;
      return AutomationType::qq(sim->platform()).list_main_windows();
    };
    auto preparation = std::make_shared<StartupPreparation>(
        std::make_shared<const StartupRequest>(asked),
        [this](WorkerEvent event) {
          if (emit_fault && emit_fault(event)) throw RuntimeError("队列已关闭");
          events.push_back(event);
        },
        sim->platform(), std::move(kinds));
    preparation->run();
    std::string lines;
    for (const WorkerEvent& event : events) lines += (lines.empty() ? "" : " ") + describe(event);
    return lines;
  }

  std::shared_ptr<const StartupReady> ready() const {
    return std::get<std::shared_ptr<const StartupReady>>(events.back().payload);
  }

  // The batch folders in the profile's output root.
  size_t batch_folders() const {
    if (!fs::exists(output_root)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(output_root), fs::directory_iterator()));
  }

  testing::TempDir temp;
  testing::ScopedEnv profile{"USERPROFILE", path_to_utf8(temp.path())};
  fs::path output_root = temp / "Documents" / "Varnholt";
  std::unique_ptr<platform::sim::SimPlatform> sim = std::make_unique<platform::sim::SimPlatform>();
  std::vector<std::unique_ptr<SimQQ>> qq;
  std::vector<WorkerEvent> events;
  int listings = 0;
  std::function<bool(const WorkerEvent&)> emit_fault;
};

TEST(StartupPreparation, EmitsOneRowOfItsEventTablePerDesktop) {
  struct Case {
    const char* name;
    int windows;
    bool bind_window;
    const char* qq_exe;  // "file": an existing file; "missing": a path with nothing there
    std::string events;
    int listings;
    size_t batch_folders;
    const char* started;
  };
  const std::string found = std::string("startup_stage(7 ") + LOOKING + ")";
  const Case cases[] = {
      {"window handle given", 2, true, nullptr, std::string("startup_stage(7 ") + BUILDING + ") startup_ready(7)", 0,
       1, ""},
      {"no window, no QQ.exe", 0, false, nullptr, found + " startup_login_required(7 not launched)", 1, 0, ""},
      {"no window, QQ.exe given", 0, false, "file", found + " startup_login_required(7 launched)", 1, 0, "QQ.exe"},
      {"no window, QQ.exe missing", 0, false, "missing",
       found + " startup_error(7 FileNotFoundError: 找不到 QQ.exe：{missing})", 1, 0, ""},
      {"one window", 1, false, nullptr, found + " startup_stage(7 " + BUILDING + ") startup_ready(7)", 1, 1, ""},
      {"two windows", 2, false, nullptr,
       found + " startup_windows(7 QQ 窗口（PID 4242，位置 100,100） QQ 窗口（PID 4243，位置 150,100）)", 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start start(c.windows);
    StartupRequest asked = start.request();
    if (c.bind_window) asked = asked.for_window(start.qq.at(1)->handle());
    const fs::path exe = start.temp / "QQ" / "Bin" / "QQ.exe";
    std::string expected = c.events;
    if (c.qq_exe != nullptr) {
      asked.qq_exe = exe;
      if (std::string(c.qq_exe) == "file") testing::write_bytes(exe, "MZ");
      if (auto at = expected.find("{missing}"); at != std::string::npos) expected.replace(at, 9, path_to_utf8(exe));
    }
    EXPECT_EQ(start.prepare(asked), expected);
    EXPECT_EQ(start.listings, c.listings);
    EXPECT_EQ(start.batch_folders(), c.batch_folders);
    const std::string started = std::string(c.started) == "QQ.exe"
                                    ? "start(" + path_to_utf8(exe) + "," + path_to_utf8(exe.parent_path()) + ")"
                                    : "";
    EXPECT_EQ(start.sim->processes.log, started);
    if (c.bind_window) {
      // The second window was chosen, so binding did not fall back to a listing's single window.
      auto deferred = std::dynamic_pointer_cast<DeferredAutomation>(start.ready()->worker->automation);
      ASSERT_NE(deferred, nullptr);
      EXPECT_EQ(deferred->main_window_handle, start.qq.at(1)->handle());
    }
  }
}

TEST(StartupPreparation, ReadyCarriesANewStoreAndAnUnstartedWorkerBoundToTheWindow) {
  Start start(1);
  int creations = 0;
  StartupPreparation::Kinds kinds;
  kinds.automation_type.create = [&](std::int64_t handle) {
    ++creations;
    return AutomationType::qq(start.sim->platform()).create(handle);
  };
  const StartupRequest asked = start.request();
  start.prepare(asked, kinds);
  auto ready = start.ready();

  EXPECT_EQ(*ready->request, asked);
  ASSERT_NE(ready->store, nullptr);
  EXPECT_EQ(ready->store->batch_dir.parent_path(), start.output_root);
  EXPECT_EQ(ready->store->numbers, asked.numbers);
  EXPECT_EQ(testing::read_csv(ready->store->csv_path).size(), 1u);
  ASSERT_NE(ready->worker, nullptr);
  EXPECT_FALSE(ready->worker->is_alive());
  EXPECT_EQ(ready->worker->store, ready->store);
  EXPECT_EQ(ready->worker->numbers, asked.numbers);
  EXPECT_EQ(ready->worker->index_by_qq, asked.index_by_qq);
  EXPECT_NE(ready->worker->recognizer, nullptr);
  auto deferred = std::dynamic_pointer_cast<DeferredAutomation>(ready->worker->automation);
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(deferred->main_window_handle, start.qq.at(0)->handle());
  EXPECT_EQ(creations, 0);
}

TEST(StartupPreparation, RetryContinuesTheRequestsOwnStore) {
  Start start(1);
  auto existing = std::make_shared<BatchStore>(std::vector<std::string>{"10001", "10002", "10003"}, start.sim->clock,
                                               std::nullopt, start.temp / "earlier");
  StartupRequest asked = start.request();
  asked.numbers = {"10002"};
  asked.store = existing;
  start.prepare(asked);
  EXPECT_EQ(start.ready()->store, existing);
  EXPECT_EQ(start.ready()->worker->store, existing);
  EXPECT_EQ(start.batch_folders(), 0u);
  EXPECT_EQ(start.ready()->worker->numbers, std::vector<std::string>{"10002"});
}

TEST(StartupPreparation, AnyFailingStepEndsInOneStartupError) {
  struct Case {
    const char* name;
    int windows;
    std::function<void(Start&, StartupPreparation::Kinds&, StartupRequest&)> arrange;
    std::string events;  // ends with "..." when only its beginning is fixed
  };
  const std::string found = std::string("startup_stage(7 ") + LOOKING + ")";
  const std::string building = found + " startup_stage(7 " + BUILDING + ")";
  const Case cases[] = {
      {"listing fails", 1,
       [](Start& s, auto&, auto&) { s.sim->desktop.fail_next(platform::sim::Op::FindTopLevelWindows); },
       found + " startup_error(7 RuntimeError: 模拟故障：find_top_level_windows())"},
      {"starting QQ.exe fails", 0,
       [](Start& s, auto&, StartupRequest& asked) {
         asked.qq_exe = s.temp / "QQ.exe";
         testing::write_bytes(*asked.qq_exe, "MZ");
         s.sim->processes.fail_next = true;
       },
       found + " startup_error(7 RuntimeError: 模拟故障：无法创建进程)"},
      {"the store cannot make its folder", 1,
       [](Start& s, auto&, auto&) { testing::write_bytes(s.temp / "Documents", "a file"); },
       building + " startup_error(7 NotADirectoryError: [Errno 20] Not a directory: '" +
           "..."},
      {"the worker cannot be built", 1,
       [](Start&, StartupPreparation::Kinds& kinds, auto&) {
         kinds.capture_worker_type = [](auto&&...) -> std::shared_ptr<CaptureWorker> { throw ValueError(""); };
       },
       building + " startup_error(7 ValueError: )"},
      {"sending ready fails", 1,
       [](Start& s, auto&, auto&) {
         s.emit_fault = [](const WorkerEvent& event) { return event.kind == "startup_ready"; };
       },
       building + " startup_error(7 RuntimeError: 队列已关闭)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start start(c.windows);
    StartupPreparation::Kinds kinds;
    StartupRequest asked = start.request();
    c.arrange(start, kinds, asked);
    const std::string text = start.prepare(asked, std::move(kinds));
    if (c.events.ends_with("...")) {
      EXPECT_EQ(text.rfind(c.events.substr(0, c.events.size() - 3), 0), 0u) << text;
    } else {
      EXPECT_EQ(text, c.events);
    }
    EXPECT_EQ(start.events.back().kind, "startup_error");
  }
}

TEST(StartupRequest, ForWindowChangesTheHandleAloneAndKeepsTheThreadName) {
  Start start(0);
  const StartupRequest first = start.request(12);
  const StartupRequest second = first.for_window(0x10010);
  EXPECT_EQ(first.window_handle, std::nullopt);
  EXPECT_EQ(second.window_handle, 0x10010);
  StartupRequest back = second;
  back.window_handle = std::nullopt;
  EXPECT_EQ(back, first);
  for (const StartupRequest& asked : {first, second}) {
    StartupPreparation preparation(std::make_shared<const StartupRequest>(asked), [](WorkerEvent) {},
                                   start.sim->platform());
    EXPECT_EQ(preparation.name(), "qq-startup-12");
  }
}

// Counts lookups and answers every one with the same outcome.
class CountingAutomation : public Automation {
 public:
  CaptureOutcome query_and_capture(const std::string& qq, const std::filesystem::path&) override {
    ++lookups;
    return {"个人资料已截图", qq};
  }
  int lookups = 0;
};

TEST(DeferredAutomation, MakesItsObjectAtTheFirstLookupTriesAgainAfterAFailureThenKeepsIt) {
  std::vector<std::int64_t> asked_for;
  CountingAutomation* made = nullptr;
  int failures_left = 1;
  DeferredAutomation deferred(
      [&](std::int64_t handle) -> std::unique_ptr<Automation> {
        asked_for.push_back(handle);
        if (failures_left-- > 0) throw RuntimeError("窗口尚未就绪");
        auto automation = std::make_unique<CountingAutomation>();
        made = automation.get();
        return automation;
      },
      0x10010);
  EXPECT_TRUE(asked_for.empty());
  EXPECT_EQ(testing::failure_of([&] { deferred.query_and_capture("10001", "a.png"); }), "RuntimeError: 窗口尚未就绪");
  EXPECT_EQ(deferred.query_and_capture("10002", "b.png"), (CaptureOutcome{"个人资料已截图", "10002"}));
  EXPECT_EQ(deferred.query_and_capture("10003", "c.png"), (CaptureOutcome{"个人资料已截图", "10003"}));
  EXPECT_EQ(asked_for, (std::vector<std::int64_t>{0x10010, 0x10010}));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->lookups, 2);
}

// The whole start as the window runs it: the preparation's thread, then the worker's, both reporting into
// one queue; the automation object is made on the worker's thread.
TEST(StartupPreparation, ThreadsPrepareAndRunABatchMakingTheAutomationOnTheCaptureThread) {
  Start start(1);
  start.sim->clock.set_pace(0.0001);
  start.qq.at(0)->results_for("10001", {.rows = {{.text = "某某群 10001", .card = platform::sim::SimCard{.kind = "group"}}}});
  EventQueue queue;
  std::thread::id made_on;
  std::thread::id captured_on;
  std::atomic<int> creations{0};
  int creations_when_ready = -1;
  StartupPreparation::Kinds kinds;
  kinds.automation_type.create = [&](std::int64_t handle) {
    made_on = std::this_thread::get_id();
    creations.fetch_add(1);
    return AutomationType::qq(start.sim->platform()).create(handle);
  };
  auto preparation = std::make_shared<StartupPreparation>(
      std::make_shared<const StartupRequest>(start.request()),
      [&](WorkerEvent event) {
        if (event.kind == "startup_ready") creations_when_ready = creations.load();
        if (event.kind == "current") captured_on = std::this_thread::get_id();
        queue.put(std::move(event));
      },
      start.sim->platform(), std::move(kinds));

  auto drain_until = [&](const std::string& last) {
    std::vector<WorkerEvent> seen;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::optional<WorkerEvent> event = queue.get_nowait()) {
        seen.push_back(std::move(*event));
        if (seen.back().kind == last) break;
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
    return seen;
  };

  preparation->start();
  std::vector<WorkerEvent> prepared = drain_until("startup_ready");
  ASSERT_TRUE(preparation->wait_for_end(60));
  ASSERT_EQ(prepared.size(), 3u);
  auto ready = std::get<std::shared_ptr<const StartupReady>>(prepared.back().payload);
  EXPECT_FALSE(ready->worker->is_alive());

  ready->worker->start();
  std::vector<WorkerEvent> ran = drain_until("finished");
  ASSERT_TRUE(ready->worker->wait_for_end(60));
  std::string kinds_seen;
  for (const WorkerEvent& event : ran) kinds_seen += (kinds_seen.empty() ? "" : " ") + event.kind;
  EXPECT_EQ(kinds_seen, "current result current result finished");
  // Nothing was made on the preparation's thread; the one object came into being on the capture thread.
  EXPECT_EQ(creations_when_ready, 0);
  EXPECT_EQ(creations.load(), 1);
  EXPECT_EQ(made_on, captured_on);
  EXPECT_NE(made_on, std::this_thread::get_id());
  EXPECT_EQ(ready->store->failed_numbers(), std::vector<std::string>{"10002"});
  EXPECT_EQ(testing::read_csv(ready->store->csv_path).size(), 3u);
}

}  // namespace
}  // namespace varnholt
