// Whole runs of the capture worker on the simulated QQ client and virtual time, through the real store,
// recognition and shipped template library: the events it sends, and what the batch folder holds afterwards
// (CSV list, status record, log, workbook). Pause, resume and stop are set from inside the worker's own waits
// with the clock's scheduled changes, so every case is exact.
#include "varnholt/worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "batch_files.hpp"
#include "recognition_fixtures.hpp"
#include "test_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/event_queue.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/sim/sim_platform.hpp"
#include "varnholt/platform/sim/sim_qq.hpp"
#include "varnholt/rgb_image_file.hpp"
#include "varnholt/startup.hpp"
#include "varnholt/timestamp.hpp"

namespace varnholt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using platform::sim::SimCard;
using platform::sim::SimFindPanel;
using platform::sim::SimResults;
using platform::sim::SimRow;

// 2024-05-01 12:34:56 UTC, shown eight hours ahead.
const std::chrono::system_clock::time_point START =
    std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + 12h + 34min + 56s;

std::shared_ptr<const RecognitionService> shipped_recognizer() {
  static const auto service = std::make_shared<const RecognitionService>(
      TemplateRepository(testing::source_root() / "resources" / "icon_templates"));
  return service;
}

// The smoke test's card: white, canonical size, the shipped yellow diamond in the badge row.
platform::RgbImage diamond_card(const fs::path& scratch) {
  cv::Mat card = testing::solid(734, 534, {255, 255, 255});
  testing::paste(card, testing::shipped_template("yellow_diamond_01.png"), 413, 123);
  testing::write_png(scratch / "diamond_card.png", card);
  return load_rgb_image(scratch / "diamond_card.png");
}

// A short line per event: "current(10001 1/2)", "result(10001 个人资料已截图)", "finished(stopped)".
std::string describe(const WorkerEvent& event) {
  std::string inside;
  if (const auto* map = std::get_if<EventMap>(&event.payload)) {
    if (event.kind == "current") {
      inside = *map->text("qq") + " " + std::to_string(*map->integer("position")) + "/" +
               std::to_string(*map->integer("count"));
    } else if (event.kind == "finished") {
      inside = *map->boolean("stopped") ? "stopped" : "not stopped";
    }
  } else if (const auto* result = std::get_if<std::shared_ptr<const CaptureResult>>(&event.payload)) {
    inside = (*result)->qq + " " + (*result)->status;
  } else if (const auto* text = std::get_if<std::string>(&event.payload)) {
    inside = *text;
  }
  return event.kind + "(" + inside + ")";
}

class CaptureRun : public ::testing::Test {
 public:
  CaptureRun() { sim.desktop.pauses = platform::sim::SimDesktop::Pauses::none(); }

  // What QQ shows for a number.
  void person(const std::string& qq) {
    qq_client.results_for(qq, {.rows = {{.text = "张三 " + qq, .card = SimCard{.image = card}}}});
  }
  void group(const std::string& qq) {
    qq_client.results_for(qq, {.rows = {{.text = "某某群 " + qq, .card = SimCard{.kind = "group"}}}});
  }
  void nothing_found(const std::string& qq) {
    auto panel = std::make_shared<SimFindPanel>(SimFindPanel{.no_result = true});
    qq_client.results_for(qq, {.rows = {{.text = "到查找面板找 " + qq, .find_panel = panel}}});
  }

  // The batch's store over `listed` (the imported list), then a worker for `numbers` of it.
  std::shared_ptr<CaptureWorker> worker(std::vector<std::string> numbers, PositionMap positions,
                                        RecognizerSource recognizer = shipped_recognizer) {
    if (!store) store = std::make_shared<BatchStore>(listed, sim.clock, std::nullopt, batch_dir);
    auto automation =
        std::make_shared<DeferredAutomation>(AutomationType::qq(sim.platform()).create, qq_client.handle());
    return std::make_shared<CaptureWorker>(
        std::move(numbers), std::move(positions), automation, store,
        [this](WorkerEvent event) { record(std::move(event)); }, sim.clock, std::move(recognizer));
  }

  std::shared_ptr<CaptureWorker> worker_over_list(RecognizerSource recognizer = shipped_recognizer) {
    PositionMap positions;
    for (size_t i = 0; i < listed.size(); ++i) positions[listed[i]] = static_cast<std::int64_t>(i) + 1;
    return worker(listed, positions, std::move(recognizer));
  }

  void record(WorkerEvent event) {
    if (event.kind == "current") {
      current_at.push_back(sim.clock.monotonic());
      current_wall.push_back(sim.clock.wall_now());
      if (on_current) on_current(*std::get<EventMap>(event.payload).text("qq"));
    }
    if (event.kind == "finished") finished_at = sim.clock.monotonic();
    if (auto* result = std::get_if<std::shared_ptr<const CaptureResult>>(&event.payload)) results.push_back(*result);
    events += (events.empty() ? "" : " ") + describe(event);
  }

  // During the lookup of `qq`, one virtual second after its "current": `change` (pause, stop, ...).
  void during_lookup_of(const std::string& qq, std::function<void()> change) {
    auto previous = on_current;
    on_current = [this, qq, change, previous](const std::string& current) {
      if (previous) previous(current);
      if (current == qq) sim.clock.at(sim.clock.monotonic() + 1.0, change);
    };
  }

  // The CSV records after the header as "index qq status recognition_status confirmed/pending".
  std::vector<std::string> csv_rows() const {
    std::vector<std::vector<std::string>> records = testing::read_csv(store->csv_path);
    EXPECT_EQ(records.at(0).size(), 14u);
    std::vector<std::string> rows;
    for (size_t i = 1; i < records.size(); ++i) {
      const auto& r = records[i];
      rows.push_back(r[0] + " " + r[1] + " " + r[2] + " " + r[9] + " " + r[7] + "/" + r[8]);
    }
    return rows;
  }

  json meta() const { return json::parse(testing::read_bytes(store->meta_path)); }
  std::string state() const { return meta()["state"].get<std::string>(); }
  std::vector<std::string> log() const { return testing::log_messages(store->log_path); }

  // The workbook's data rows as "index qq status recognition_status", and how many screenshots it embeds.
  std::vector<std::string> workbook_rows(size_t* images = nullptr) const {
    json facts = testing::read_workbook(store->xlsx_path, temp.path());
    std::vector<std::string> rows;
    for (size_t i = 1; i < facts["rows"].size(); ++i) {
      const json& row = facts["rows"][i];
      rows.push_back(row[0]["value"].dump() + " " + row[1]["value"].get<std::string>() + " " +
                     row[2]["value"].get<std::string>() + " " + row[6]["value"].get<std::string>());
    }
    if (images != nullptr) *images = facts["images"].size();
    return rows;
  }

  testing::ScopedTimeZone zone{"CST-8"};
  testing::TempDir temp;
  platform::sim::SimPlatform sim{.clock = platform::VirtualClock(START)};
  platform::sim::SimQQ qq_client{sim.desktop};
  platform::RgbImage card = diamond_card(temp.path());
  fs::path batch_dir = temp / path_from_utf8("批次");
  std::vector<std::string> listed = {"10001", "10002"};
  std::shared_ptr<BatchStore> store;

  std::string events;
  std::vector<std::shared_ptr<const CaptureResult>> results;
  std::vector<double> current_at;
  std::vector<std::chrono::system_clock::time_point> current_wall;
  std::optional<double> finished_at;
  std::function<void(const std::string&)> on_current;
};

TEST_F(CaptureRun, EveryOutcomeIsRecordedLoggedStoredAndExported) {
  listed = {"10001", "10002", "10003", "10004"};
  person("10001");
  group("10002");
  nothing_found("10003");  // QQ lists nothing at all for 10004: the lookup raises
  worker_over_list()->run();

  EXPECT_EQ(events,
            "current(10001 1/4) result(10001 个人资料已截图) current(10002 2/4) result(10002 群资料，非个人QQ) "
            "current(10003 3/4) result(10003 未找到相关资料) current(10004 4/4) result(10004 查询失败) "
            "finished(not stopped)");
  const auto shot = [&](const std::string& qq) { return path_to_utf8(store->screenshot_path(qq)); };
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(*results[0], (CaptureResult{.index = 1,
                                        .qq = "10001",
                                        .status = "个人资料已截图",
                                        .screenshot_file = "10001.png",
                                        .screenshot_path = shot("10001"),
                                        .remark = "资料卡截图对应 QQ 号：10001",
                                        .checked_at = "2024-05-01T20:34:56+08:00",
                                        .icon_details = "黄钻",
                                        .icon_confidence_details = "黄钻@100%",
                                        .confirmed_icon_count = 1,
                                        .recognition_status = "已完成"}));
  EXPECT_EQ(*results[1], (CaptureResult{.index = 2,
                                        .qq = "10002",
                                        .status = "群资料，非个人QQ",
                                        .screenshot_file = "10002.png",
                                        .screenshot_path = shot("10002"),
                                        .remark = "号码 10002 只匹配到 QQ 群资料",
                                        .checked_at = iso_timestamp(current_wall[1])}));
  EXPECT_EQ(*results[2], (CaptureResult{.index = 3,
                                        .qq = "10003",
                                        .status = "未找到相关资料",
                                        .screenshot_file = "10003.png",
                                        .screenshot_path = shot("10003"),
                                        .remark = "QQ 查找面板未搜索到 10003",
                                        .checked_at = iso_timestamp(current_wall[2])}));
  EXPECT_EQ(*results[3], (CaptureResult{.index = 4,
                                        .qq = "10004",
                                        .status = "查询失败",
                                        .remark = "资料卡截图对应 QQ 号：10004",
                                        .error = "QQAutomationError: 未找到可打开的个人资料结果",
                                        .checked_at = iso_timestamp(current_wall[3])}));
  // The time stamp is the lookup's start: the previous lookup took virtual time.
  EXPECT_GT(current_wall[1], START);

  EXPECT_EQ(csv_rows(), (std::vector<std::string>{"1 10001 个人资料已截图 已完成 1/0", "2 10002 群资料，非个人QQ 未识别 0/0",
                                                  "3 10003 未找到相关资料 未识别 0/0", "4 10004 查询失败 未识别 0/0"}));
  EXPECT_EQ(state(), "completed");
  EXPECT_EQ(meta()["result_count"], 4);
  EXPECT_EQ(log(), (std::vector<std::string>{"10001 个人资料已截图；图标识别 已完成，确认 1 个，待确认 0 个",
                                             "10002 群资料，非个人QQ；图标识别 未识别，确认 0 个，待确认 0 个",
                                             "10003 未找到相关资料；图标识别 未识别，确认 0 个，待确认 0 个",
                                             "10004 查询失败：QQAutomationError: 未找到可打开的个人资料结果"}));
  size_t images = 0;
  EXPECT_EQ(workbook_rows(&images),
            (std::vector<std::string>{"1 10001 个人资料已截图 已完成", "2 10002 群资料，非个人QQ 未识别",
                                      "3 10003 未找到相关资料 未识别", "4 10004 查询失败 未识别"}));
  EXPECT_EQ(images, 3u);
}

TEST_F(CaptureRun, EmptyListFinishesCompletedWithATitleOnlyWorkbook) {
  listed = {};
  worker({}, {})->run();
  EXPECT_EQ(events, "finished(not stopped)");
  EXPECT_EQ(csv_rows(), std::vector<std::string>{});
  EXPECT_EQ(state(), "completed");
  EXPECT_EQ(workbook_rows(), std::vector<std::string>{});
  EXPECT_EQ(log(), std::vector<std::string>{});
}

TEST_F(CaptureRun, StopAndPauseTakeEffectOnlyBetweenNumbers) {
  struct Case {
    const char* name;
    std::function<void(CaptureRun&, CaptureWorker&)> steer;
    const char* events;
    const char* state;
    bool paused_after;
  };
  const Case cases[] = {
      {"stop before the first number", [](CaptureRun&, CaptureWorker& w) { w.stop(); }, "finished(stopped)",
       "stopped", false},
      {"stop during a lookup",
       [](CaptureRun& t, CaptureWorker& w) { t.during_lookup_of("10001", [&w] { w.stop(); }); },
       "current(10001 1/2) result(10001 个人资料已截图) finished(stopped)", "stopped", false},
      {"stop during the last lookup",
       [](CaptureRun& t, CaptureWorker& w) { t.during_lookup_of("10002", [&w] { w.stop(); }); },
       "current(10001 1/2) result(10001 个人资料已截图) current(10002 2/2) result(10002 个人资料已截图) "
       "finished(not stopped)",
       "completed", false},
      {"pause during the last lookup",
       [](CaptureRun& t, CaptureWorker& w) { t.during_lookup_of("10002", [&w] { w.pause(); }); },
       "current(10001 1/2) result(10001 个人资料已截图) current(10002 2/2) result(10002 个人资料已截图) "
       "finished(not stopped)",
       "completed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureRun& t = *this;
    events.clear();
    on_current = nullptr;
    store = nullptr;
    fs::remove_all(batch_dir);
    person("10001");
    person("10002");
    auto w = worker_over_list();
    c.steer(t, *w);
    w->run();
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(state(), c.state);
    EXPECT_EQ(w->pause_event.load(), c.paused_after);
    EXPECT_TRUE(fs::is_regular_file(store->xlsx_path));
  }
}

TEST_F(CaptureRun, PausedWorkerWaitsInStepsUntilResumedAtAVirtualTime) {
  person("10001");
  person("10002");
  auto w = worker_over_list();
  during_lookup_of("10001", [&] { w->pause(); });
  sim.clock.at(30.0, [&] { w->resume(); });
  w->run();
  EXPECT_EQ(events,
            "current(10001 1/2) result(10001 个人资料已截图) current(10002 2/2) result(10002 个人资料已截图) "
            "finished(not stopped)");
  ASSERT_EQ(current_at.size(), 2u);
  EXPECT_GE(current_at[1], 30.0);
  EXPECT_LE(current_at[1], 30.2 + 1e-9);
  EXPECT_EQ(state(), "completed");
}

TEST_F(CaptureRun, StopWhilePausedEndsTheWaitWithinOneStepAndClearsPause) {
  person("10001");
  person("10002");
  auto w = worker_over_list();
  during_lookup_of("10001", [&] { w->pause(); });
  sim.clock.at(20.0, [&] { w->stop(); });
  w->run();
  EXPECT_EQ(events, "current(10001 1/2) result(10001 个人资料已截图) finished(stopped)");
  ASSERT_TRUE(finished_at.has_value());
  EXPECT_GE(*finished_at, 20.0);
  EXPECT_LE(*finished_at, 20.2 + 1e-9);
  EXPECT_FALSE(w->pause_event.load());
  EXPECT_EQ(state(), "stopped");
  EXPECT_EQ(csv_rows(), std::vector<std::string>{"1 10001 个人资料已截图 已完成 1/0"});
}

TEST_F(CaptureRun, RetryOfTheFailedNumbersCountsThisRunAndKeepsTheirListPositions) {
  listed = {"10001", "10002", "10003", "10004", "10005"};
  for (const char* qq : {"10001", "10003", "10004"}) person(qq);
  worker_over_list()->run();  // 10002 and 10005 fail: QQ lists nothing for them
  ASSERT_EQ(store->failed_numbers(), (std::vector<std::string>{"10002", "10005"}));

  person("10002");
  group("10005");
  events.clear();
  results.clear();
  PositionMap positions{{"10001", 1}, {"10002", 2}, {"10003", 3}, {"10004", 4}, {"10005", 5}};
  worker(store->failed_numbers(), positions)->run();

  EXPECT_EQ(events,
            "current(10002 1/2) result(10002 个人资料已截图) current(10005 2/2) result(10005 群资料，非个人QQ) "
            "finished(not stopped)");
  EXPECT_EQ(results.at(0)->index, 2);
  EXPECT_EQ(results.at(1)->index, 5);
  EXPECT_EQ(csv_rows(),
            (std::vector<std::string>{"1 10001 个人资料已截图 已完成 1/0", "2 10002 个人资料已截图 已完成 1/0",
                                      "3 10003 个人资料已截图 已完成 1/0", "4 10004 个人资料已截图 已完成 1/0",
                                      "5 10005 群资料，非个人QQ 未识别 0/0"}));
  EXPECT_EQ(meta()["result_count"], 5);
  EXPECT_EQ(state(), "completed");
  EXPECT_EQ(store->failed_numbers(), std::vector<std::string>{});
  EXPECT_EQ(log().size(), 7u);
}

TEST_F(CaptureRun, NumberWithoutAPositionTakesItsPlaceInTheBatchOrOneAfterEveryKnownPosition) {
  // A retry after another file was imported: the map knows 10001 and 77777 alone.
  listed = {"10001", "10002", "10003"};
  person("10003");
  person("88888");
  worker({"10003", "88888", "10001"}, {{"10001", 1}, {"77777", 9}})->run();
  EXPECT_EQ(events,
            "current(10003 1/3) result(10003 个人资料已截图) current(88888 2/3) result(88888 个人资料已截图) "
            "current(10001 3/3) result(10001 查询失败) finished(not stopped)");
  EXPECT_EQ(results.at(0)->index, 3);
  EXPECT_EQ(results.at(1)->index, 10);
  EXPECT_EQ(results.at(2)->index, 1);
  EXPECT_EQ(state(), "completed");
}

TEST_F(CaptureRun, MissingTemplateLibraryMarksEveryPersonCardForReview) {
  struct Case {
    RecognizerSource source;
    std::string recognizer_error;
    const char* recognition_error;
  };
  const fs::path empty_library = temp / "empty_library";
  fs::create_directories(empty_library);
  const std::string no_manifest =
      testing::failure_of([&] { TemplateRepository{empty_library}; }).substr(std::string("RecognitionError: ").size());
  const Case cases[] = {
      {[]() -> std::shared_ptr<const RecognitionService> { throw RecognitionError("找不到内置图标模板库"); },
       "找不到内置图标模板库", "找不到内置图标模板库"},
      {[&] { return std::make_shared<const RecognitionService>(TemplateRepository(empty_library)); }, no_manifest,
       no_manifest.c_str()},
      {[]() -> std::shared_ptr<const RecognitionService> { throw RecognitionError(""); }, "", "图标模板库不可用"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recognizer_error);
    store = nullptr;
    results.clear();
    fs::remove_all(batch_dir);
    person("10001");
    group("10002");
    auto w = worker_over_list(c.source);
    EXPECT_EQ(w->recognizer, nullptr);
    EXPECT_EQ(w->recognizer_error, c.recognizer_error);
    w->run();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]->status, "个人资料已截图");
    EXPECT_EQ(results[0]->recognition_status, "待人工复核");
    EXPECT_EQ(results[0]->recognition_error, c.recognition_error);
    EXPECT_EQ(results[0]->confirmed_icon_count, 0);
    EXPECT_EQ(results[1]->recognition_status, "未识别");
    EXPECT_EQ(results[1]->recognition_error, "");
  }
}

TEST_F(CaptureRun, RecognitionThatRaisesLeavesTheCardCapturedForReviewAndTheRunGoesOn) {
  // Two templates drawn alike: the diamond stays pending, so its crop must go into the pending folder, where a
  // file stands in the way.
  const cv::Mat diamond = testing::shipped_template("yellow_diamond_01.png");
  testing::write_library(temp / "tied", {{"yellow", "黄钻", {diamond}}, {"yellow_copy", "黄钻副本", {diamond}}});
  auto tied = std::make_shared<const RecognitionService>(TemplateRepository(temp / "tied"));
  person("10001");
  person("10002");
  auto w = worker_over_list([tied] { return tied; });
  fs::remove_all(store->pending_icon_dir);
  testing::write_bytes(store->pending_icon_dir, "in the way");
  w->run();

  EXPECT_EQ(events,
            "current(10001 1/2) result(10001 个人资料已截图) current(10002 2/2) result(10002 个人资料已截图) "
            "finished(not stopped)");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]->screenshot_file, "10001.png");
  EXPECT_EQ(results[0]->recognition_status, "待人工复核");
  EXPECT_EQ(results[0]->recognition_error,
            "NotADirectoryError: [Errno 20] Not a directory: '" + path_to_utf8(store->pending_icon_dir) + "'");
  EXPECT_EQ(results[0]->icon_details, "");
  EXPECT_EQ(results[0]->pending_icon_count, 0);
  EXPECT_EQ(log().at(0), "10001 个人资料已截图；图标识别 待人工复核，确认 0 个，待确认 0 个");
  EXPECT_EQ(results[1]->recognition_status, "待人工复核");
  EXPECT_EQ(state(), "completed");
}

TEST_F(CaptureRun, UnreplaceableCsvListIsFatalAndFinishedStillComesLast) {
  person("10001");
  person("10002");
  auto w = worker_over_list();
  // Another program holds the list: here a folder with content stands where the file is renamed to.
  fs::remove(store->csv_path);
  testing::write_bytes(store->csv_path / "held", "");
  const std::string after_finished = testing::failure_of([&] { w->run(); });

  ASSERT_EQ(results.size(), 0u);
  const std::string prefix = "current(10001 1/2) fatal(";
  ASSERT_EQ(events.rfind(prefix, 0), 0u) << events;
  const std::string fatal = events.substr(prefix.size(), events.find(") finished") - prefix.size());
  EXPECT_EQ(fatal.rfind("IsADirectoryError: ", 0), 0u) << fatal;
  EXPECT_EQ(events, prefix + fatal + ") finished(not stopped)");
  // Finishing the store met the same list: no workbook and no "workbook_error"; the error goes on after
  // "finished", where the thread would report it.
  EXPECT_EQ(after_finished, fatal);
  EXPECT_FALSE(fs::exists(store->xlsx_path));
  EXPECT_EQ(state(), "running");
  ASSERT_EQ(store->results().size(), 1u);
  EXPECT_EQ(log(), (std::vector<std::string>{"10001 个人资料已截图；图标识别 已完成，确认 1 个，待确认 0 个",
                                             "工作线程异常：" + fatal + "\n" + fatal}));
}

TEST_F(CaptureRun, FailingEventsEndTheLoopYetTheStoreIsFinishedAndFinishedIsSent) {
  // The queue refuses "current" and then "fatal": the loop ends at the first number, the run guard's own
  // handling fails half-way, and the finish steps still run in full.
  person("10001");
  store = std::make_shared<BatchStore>(listed, sim.clock, std::nullopt, batch_dir);
  auto automation =
      std::make_shared<DeferredAutomation>(AutomationType::qq(sim.platform()).create, qq_client.handle());
  CaptureWorker w(
      listed, {{"10001", 1}, {"10002", 2}}, automation, store,
      [this](WorkerEvent event) {
        if (event.kind == "current" || event.kind == "fatal") throw RuntimeError("队列已关闭");
        record(std::move(event));
      },
      sim.clock, shipped_recognizer);
  EXPECT_EQ(testing::failure_of([&] { w.run(); }), "RuntimeError: 队列已关闭");
  EXPECT_EQ(events, "finished(not stopped)");
  EXPECT_EQ(log(), std::vector<std::string>{"工作线程异常：RuntimeError: 队列已关闭\nRuntimeError: 队列已关闭"});
  EXPECT_EQ(state(), "completed");
  EXPECT_EQ(workbook_rows(), std::vector<std::string>{});
  EXPECT_EQ(sim.desktop.log(), "");
}

TEST_F(CaptureRun, FailedExportIsLoggedAndReportedBeforeFinished) {
  person("10001");
  auto w = worker({"10001"}, {{"10001", 1}});
  testing::write_bytes(store->xlsx_path / "held", "");
  w->run();
  const std::string prefix = "current(10001 1/1) result(10001 个人资料已截图) workbook_error(";
  ASSERT_EQ(events.rfind(prefix, 0), 0u) << events;
  const std::string error = events.substr(prefix.size(), events.find(") finished") - prefix.size());
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(events, prefix + error + ") finished(not stopped)");
  EXPECT_EQ(log().back(), "图片表格生成失败：" + error);
  EXPECT_EQ(state(), "completed");
  EXPECT_EQ(csv_rows(), std::vector<std::string>{"1 10001 个人资料已截图 已完成 1/0"});
}

TEST_F(CaptureRun, LookupsOfAWindowThatIsGoneFailOneByOneAndTryTheCreationAgain) {
  int creations = 0;
  store = std::make_shared<BatchStore>(listed, sim.clock, std::nullopt, batch_dir);
  auto create = AutomationType::qq(sim.platform()).create;
  auto automation = std::make_shared<DeferredAutomation>(
      [&](std::int64_t handle) {
        ++creations;
        return create(handle);
      },
      0x7777);
  CaptureWorker w(listed, {{"10001", 1}, {"10002", 2}}, automation, store,
                  [this](WorkerEvent event) { record(std::move(event)); }, sim.clock, shipped_recognizer);
  w.run();
  EXPECT_EQ(events,
            "current(10001 1/2) result(10001 查询失败) current(10002 2/2) result(10002 查询失败) finished(not stopped)");
  EXPECT_EQ(results.at(0)->error, "RuntimeError: 没有元素对应窗口句柄 30583");
  EXPECT_EQ(creations, 2);
}

// The thread itself: the real std::thread, the event queue as the window has it, pause and resume from the
// test's thread while the worker sleeps on paced virtual time.
TEST_F(CaptureRun, ThreadRunsTheBatchWhileAnotherThreadSteersAndDrainsTheQueue) {
  sim.clock.set_pace(0.001);
  person("10001");
  person("10002");
  EventQueue queue;
  store = std::make_shared<BatchStore>(listed, sim.clock, std::nullopt, batch_dir);
  auto automation =
      std::make_shared<DeferredAutomation>(AutomationType::qq(sim.platform()).create, qq_client.handle());
  auto w = std::make_shared<CaptureWorker>(listed, PositionMap{{"10001", 1}, {"10002", 2}}, automation, store,
                                           [&queue](WorkerEvent event) { queue.put(std::move(event)); }, sim.clock,
                                           shipped_recognizer);
  EXPECT_EQ(w->name(), "qq-capture-worker");
  w->pause();
  w->start();
  EXPECT_TRUE(w->is_alive());
  // Paused before its first number: it sleeps in steps and sends nothing.
  while (sim.clock.slept_total() < 1.0) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(queue.get_nowait().has_value());
  w->resume();

  std::vector<std::string> seen;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<WorkerEvent> event = queue.get_nowait();
    if (!event) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    seen.push_back(describe(*event));
    if (event->kind == "finished") break;
  }
  ASSERT_TRUE(w->wait_for_end(60));
  EXPECT_FALSE(w->is_alive());
  EXPECT_EQ(seen, (std::vector<std::string>{"current(10001 1/2)", "result(10001 个人资料已截图)",
                                            "current(10002 2/2)", "result(10002 个人资料已截图)",
                                            "finished(not stopped)"}));
  EXPECT_EQ(state(), "completed");
}

TEST_F(CaptureRun, ThreadReportsAnErrorAfterFinishedOnStandardErrorAndEnds) {
  person("10001");
  auto w = worker({"10001"}, {{"10001", 1}});
  fs::remove(store->csv_path);
  testing::write_bytes(store->csv_path / "held", "");
  ::testing::internal::CaptureStderr();
  w->start();
  ASSERT_TRUE(w->wait_for_end(60));
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(report.rfind("Exception in thread qq-capture-worker:\nIsADirectoryError: ", 0), 0u) << report;
  EXPECT_EQ(events.substr(events.size() - std::string("finished(not stopped)").size()), "finished(not stopped)");
}

}  // namespace
}  // namespace varnholt
