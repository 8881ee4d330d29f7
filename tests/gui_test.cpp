// The main window's construction, layout, log and button states, and its handling of every event kind.
#include <gtest/gtest.h>

#include <algorithm>

#include "varnholt/paths.hpp"
#include "varnholt/settings.hpp"
#include "window_fixture.hpp"

namespace varnholt {
namespace {

using testing::stage_event;
using testing::window_info;
using testing::WindowFixture;

constexpr const char* IDLE =
    "start=normal pause=disabled:暂停 stop=disabled retry=disabled folder=disabled xlsx=disabled";
constexpr const char* PREPARING =
    "start=disabled pause=disabled:暂停 stop=disabled retry=disabled folder=disabled xlsx=disabled";
constexpr const char* RUNNING =
    "start=disabled pause=normal:暂停 stop=normal retry=disabled folder=disabled xlsx=disabled";

std::shared_ptr<const CaptureResult> result(const std::string& qq, const std::string& status,
                                            const std::string& error = "") {
  auto row = std::make_shared<CaptureResult>(CaptureResult{.index = 1, .qq = qq, .status = status, .error = error});
  if (status == PERSON_CAPTURED) {
    row->recognition_status = CARD_PARTLY_CONFIRMED;
    row->confirmed_icon_count = 2;
    row->pending_icon_count = 1;
  }
  return row;
}

TEST(CaptureAppConstruction, StartsIdleWithEveryInitialText) {
  WindowFixture window;
  CaptureApp& app = window.open();
  TkInterp& tk = app.tk();
  EXPECT_EQ(tk.call({"wm", "title", "."}), "Varnholt 1.3.0");
  EXPECT_EQ(tk.call({"wm", "minsize", "."}), "760 560");
  tk.call({"update", "idletasks"});
  EXPECT_EQ(tk.call({"wm", "geometry", "."}).substr(0, 7), "820x620");
  EXPECT_EQ(tk.call({"wm", "protocol", ".", "WM_DELETE_WINDOW"}), "varnholt_on_close");
  EXPECT_EQ(window.buttons(), IDLE);
  EXPECT_EQ(window.state(CaptureApp::install_button), "disabled");
  EXPECT_EQ(window.var(CaptureApp::qq_status), "未找到已安装的 QQ 9.7.21");
  EXPECT_EQ(window.var(CaptureApp::current_status), "等待开始");
  EXPECT_EQ(window.var(CaptureApp::import_status), "尚未导入号码");
  EXPECT_EQ(window.var(CaptureApp::count_status), "成功 0\u3000失败 0\u3000已完成 0/0");
  EXPECT_EQ(window.var(CaptureApp::input_path), "");
  EXPECT_EQ(window.progress(), "0/100");
  EXPECT_EQ(window.log_text(), "");
  EXPECT_EQ(window.dialogs->joined(), "");
  EXPECT_FALSE(app.qq_exe);
  EXPECT_EQ(app.startup_generation, 0);
  EXPECT_FALSE(std::filesystem::exists(window.settings_file()));
}

TEST(CaptureAppConstruction, BuildsTheSectionsAndControlsWithTheirTexts) {
  WindowFixture window;
  TkInterp& tk = window.open().tk();
  const std::vector<std::pair<const char*, const char*>> texts = {
      {".container.qq", "1. QQ 环境"},
      {".container.input", "2. 导入号码"},
      {".container.action", "3. 执行任务"},
      {".container.log", "运行日志"},
      {".container.qq.detect", "重新检测"},
      {".container.qq.choose", "选择 QQ.exe"},
      {CaptureApp::install_button, "安装 QQ 9.7.21"},
      {".container.input.choose", "选择 TXT/CSV"},
      {CaptureApp::start_button, "开始截图"},
      {CaptureApp::stop_button, "停止"},
      {CaptureApp::retry_button, "重试失败号码"},
      {CaptureApp::open_folder_button, "打开结果目录"},
      {CaptureApp::open_xlsx_button, "打开图片表格"},
  };
  for (const auto& [widget, text] : texts) EXPECT_EQ(window.text(widget), text) << widget;
  EXPECT_EQ(tk.call({".container.input.status", "cget", "-foreground"}), "#555555");
  EXPECT_EQ(tk.call({CaptureApp::log_text, "cget", "-font"}), "{Microsoft YaHei UI} 9");
  EXPECT_EQ(tk.call({CaptureApp::log_text, "cget", "-wrap"}), "word");
  EXPECT_EQ(tk.call({CaptureApp::log_text, "cget", "-height"}), "13");
  const auto themes = tk.call_list({"ttk::style", "theme", "names"});
  const bool vista = std::find(themes.begin(), themes.end(), "vista") != themes.end();
  EXPECT_EQ(tk.call({"ttk::style", "theme", "use"}), vista ? "vista" : "default");
  EXPECT_EQ(tk.call({"pack", "info", ".container.log"}),
            "-in .container -anchor center -expand 1 -fill both -ipadx 0 -ipady 0 -padx 0 -pady {12 0} -side top");
  EXPECT_EQ(tk.call({"grid", "info", CaptureApp::start_button}),
            "-in .container.action -column 0 -row 0 -columnspan 1 -rowspan 1 -ipadx 0 -ipady 0 -padx {0 6} -pady 0 "
            "-sticky {}");
}

TEST(CaptureAppConstruction, SilentDetectionFindsAndSavesQQKeepingOtherSettings) {
  WindowFixture window;
  std::filesystem::create_directories(window.settings_file().parent_path());
  testing::write_bytes(window.settings_file(), R"({"theme": "dark", "qq_exe": "C:\\gone\\QQ.exe"})");
  const auto exe = window.install_qq();
  CaptureApp& app = window.open();
  EXPECT_EQ(app.qq_exe, exe);
  EXPECT_EQ(window.var(CaptureApp::qq_status), "已找到 QQ：" + path_to_utf8(exe));
  EXPECT_EQ(window.state(CaptureApp::install_button), "disabled");
  SettingsMap saved = load_settings();
  EXPECT_EQ(saved["theme"], "dark");
  EXPECT_EQ(saved["qq_exe"], path_to_utf8(exe));
  EXPECT_EQ(window.dialogs->joined(), "");
}

TEST(CaptureAppConstruction, InstallButtonFollowsTheShippedInstaller) {
  WindowFixture window;
  testing::write_bytes(window.temp / "QQ9.7.21.29280.exe", "MZ");
  window.open();
  EXPECT_EQ(window.state(CaptureApp::install_button), "normal");
}

// The settings folder cannot be made: the window still opens, uses the path and says why it is not kept.
TEST(CaptureAppConstruction, SettingsThatCannotBeSavedAreReportedInTheLog) {
  WindowFixture window;
  testing::write_bytes(window.temp / "appdata", "a file where the folder belongs");
  const auto exe = window.install_qq();
  CaptureApp& app = window.open();
  EXPECT_EQ(app.qq_exe, exe);
  EXPECT_EQ(window.log_text().rfind("无法保存设置：", 0), 0u) << window.log_text();
  EXPECT_EQ(window.dialogs->joined(), "");
}

TEST(CaptureAppLog, AppendsOneLinePerCallWithoutTrailingWhiteSpace) {
  WindowFixture window;
  CaptureApp& app = window.open();
  for (const char* text : {"", "末尾空白 \t\r\n\u3000", "两行\n第二行", "  前导空白"}) {
    CaptureAppProbe::append_log(app, text);
  }
  EXPECT_EQ(window.log_text(), "\n末尾空白\n两行\n第二行\n  前导空白\n");
  EXPECT_EQ(window.state(CaptureApp::log_text), "disabled");
}

TEST(CaptureAppStates, SettersSwitchThePatternsAndResetThePauseText) {
  WindowFixture window;
  CaptureApp& app = window.open();
  auto show_paused = [&] { app.tk().call({CaptureApp::pause_button, "configure", "-text", "继续"}); };
  CaptureAppProbe::set_preparing(app, true);
  EXPECT_EQ(window.buttons(), PREPARING);
  show_paused();
  CaptureAppProbe::set_running(app, true);
  EXPECT_EQ(window.buttons(), RUNNING);
  show_paused();
  app.tk().call({CaptureApp::retry_button, "configure", "-state", "normal"});
  CaptureAppProbe::set_running(app, false);
  EXPECT_EQ(window.buttons(),
            "start=normal pause=disabled:暂停 stop=disabled retry=normal folder=disabled xlsx=disabled");
  show_paused();
  CaptureAppProbe::set_preparing(app, false);
  EXPECT_EQ(window.buttons(),
            "start=normal pause=disabled:暂停 stop=disabled retry=normal folder=disabled xlsx=disabled");
}

TEST(CaptureAppStates, FinishPreparingSetsRetryFromTheStoresFailedNumbers) {
  WindowFixture window;
  CaptureApp& app = window.open();
  CaptureAppProbe::set_preparing(app, true);
  CaptureAppProbe::finish_preparing(app, "已取消启动");
  EXPECT_EQ(window.buttons(), IDLE);
  EXPECT_EQ(window.var(CaptureApp::current_status), "已取消启动");

  app.store =
      std::make_shared<BatchStore>(std::vector<std::string>{"10001", "10002"}, window.sim.clock, window.temp / "out");
  app.store->upsert(result("10001", PERSON_CAPTURED));
  CaptureAppProbe::finish_preparing(app, "x");
  EXPECT_EQ(window.state(CaptureApp::retry_button), "disabled");
  app.store->upsert(result("10002", LOOKUP_FAILED, "QQAutomationError: 找不到"));
  CaptureAppProbe::set_preparing(app, true);
  CaptureAppProbe::finish_preparing(app, "x");
  EXPECT_EQ(window.state(CaptureApp::retry_button), "normal");
}

// Everything the user can see of the window, for "this event changed nothing".
std::string snapshot(WindowFixture& window) {
  return window.buttons() + "|" + window.var(CaptureApp::current_status) + "|" + window.var(CaptureApp::count_status) +
         "|" + window.progress() + "|" + window.log_text() + "|" + window.dialogs->joined();
}

TEST(CaptureAppEvents, StartUpEventsOfAnotherGenerationChangeNothing) {
  WindowFixture window;
  CaptureApp& app = window.open();
  app.startup_generation = 3;
  CaptureAppProbe::set_preparing(app, true);
  auto request = std::make_shared<const StartupRequest>(StartupRequest{.generation = 2, .numbers = {"10001"}});
  const std::vector<WorkerEvent> stale = {
      stage_event(2, "正在检测已登录的 QQ 窗口…"),
      {"startup_windows",
       std::make_shared<const StartupWindows>(StartupWindows{2, request, {window_info(1, 11), window_info(2, 22)}})},
      {"startup_ready", std::make_shared<const StartupReady>(StartupReady{2, request, nullptr, nullptr})},
      {"startup_login_required", EventMap{{"generation", std::int64_t{4}}, {"launched", true}}},
      {"startup_error", EventMap{{"generation", std::int64_t{2}}, {"error", "RuntimeError: x"}}},
      {"startup_error", EventMap{{"error", "RuntimeError: no generation"}}},
      {"unknown_kind", EventMap{}},
  };
  const std::string before = snapshot(window);
  for (const WorkerEvent& event : stale) {
    CaptureAppProbe::handle(app, event);
    EXPECT_EQ(snapshot(window), before) << event.kind;
  }
  EXPECT_FALSE(app.preparation);
  EXPECT_FALSE(app.store);
}

TEST(CaptureAppEvents, StartUpOutcomesEndThePreparationWithTheirTexts) {
  struct Case {
    WorkerEvent event;
    std::string status;
    std::string log;
    std::string dialogs;
  };
  const std::vector<Case> cases = {
      {stage_event(1, "正在检测已登录的 QQ 窗口…"), "正在检测已登录的 QQ 窗口…", "正在检测已登录的 QQ 窗口…\n", ""},
      {{"startup_login_required", EventMap{{"generation", std::int64_t{1}}, {"launched", true}}},
       "等待 QQ 登录",
       "",
       "info(请登录 QQ|已启动 QQ。请手动完成登录，看到 QQ 主窗口后重新点击“开始截图”。)"},
      {{"startup_login_required", EventMap{{"generation", std::int64_t{1}}, {"launched", false}}},
       "等待 QQ 登录",
       "",
       "error(未检测到 QQ|没有找到已登录的 QQ 主窗口。)"},
      {{"startup_error",
        EventMap{{"generation", std::int64_t{1}}, {"error", "FileNotFoundError: 找不到 QQ.exe：C:\\QQ.exe"}}},
       "启动准备失败",
       "启动准备失败：FileNotFoundError: 找不到 QQ.exe：C:\\QQ.exe\n",
       "error(无法开始|FileNotFoundError: 找不到 QQ.exe：C:\\QQ.exe)"},
  };
  for (const Case& c : cases) {
    WindowFixture window;
    CaptureApp& app = window.open();
    app.startup_generation = 1;
    CaptureAppProbe::set_preparing(app, true);
    CaptureAppProbe::handle(app, c.event);
    EXPECT_EQ(window.var(CaptureApp::current_status), c.status) << c.event.kind;
    EXPECT_EQ(window.log_text(), c.log) << c.event.kind;
    EXPECT_EQ(window.dialogs->joined(), c.dialogs) << c.event.kind;
    EXPECT_EQ(window.buttons(), c.event.kind == "startup_stage" ? PREPARING : IDLE) << c.event.kind;
  }
}

TEST(CaptureAppEvents, ResultsCountTheWholeBatchAndLogEachNumber) {
  WindowFixture window;
  CaptureApp& app = window.open();
  app.run_count = 3;
  CaptureAppProbe::handle(
      app, {"current", EventMap{{"qq", "10001"}, {"position", std::int64_t{1}}, {"count", std::int64_t{3}}}});
  EXPECT_EQ(window.var(CaptureApp::current_status), "正在查询 10001（1/3）");
  CaptureAppProbe::handle(app, {"result", result("10001", PERSON_CAPTURED)});
  CaptureAppProbe::handle(app, {"result", result("10002", GROUP_ONLY)});
  CaptureAppProbe::handle(app,
                          {"result", result("10003", LOOKUP_FAILED, "QQAutomationError: 未找到可打开的个人资料结果")});
  EXPECT_EQ(window.var(CaptureApp::count_status), "成功 2\u3000失败 1\u3000本轮 3/3");
  CaptureAppProbe::handle(app, {"result", result("10004", NOTHING_FOUND)});  // more results than the run
  EXPECT_EQ(window.var(CaptureApp::count_status), "成功 3\u3000失败 1\u3000本轮 4/3");
  EXPECT_EQ(window.progress(), "3/100");  // the maximum is set when a run becomes ready; 100 here
  EXPECT_EQ(window.log_text(),
            "10001：个人资料已截图；图标部分确认，确认 2 个，待确认 1 个\n"
            "10002：群资料，非个人QQ\n"
            "10003：查询失败（QQAutomationError: 未找到可打开的个人资料结果）\n"
            "10004：未找到相关资料\n");
  CaptureAppProbe::handle(app, {"result", result("10003", PERSON_CAPTURED)});  // a retry's success replaces it
  EXPECT_EQ(window.var(CaptureApp::count_status), "成功 4\u3000失败 0\u3000本轮 5/3");
}

TEST(CaptureAppEvents, FatalAndWorkbookErrorsAreLoggedAndShownWithoutChangingState) {
  WindowFixture window;
  CaptureApp& app = window.open();
  CaptureAppProbe::set_running(app, true);
  CaptureAppProbe::handle(app, {"fatal", std::string("OSError: [Errno 13] Permission denied: 'a.csv'")});
  CaptureAppProbe::handle(app, {"workbook_error", std::string("RuntimeError: 写不了")});
  EXPECT_EQ(window.log_text(),
            "任务异常：OSError: [Errno 13] Permission denied: 'a.csv'\n图片表格生成失败：RuntimeError: 写不了\n");
  EXPECT_EQ(window.dialogs->joined(),
            "error(任务异常|OSError: [Errno 13] Permission denied: 'a.csv') "
            "warning(图片表格生成失败|CSV 和截图已经保存。\n\nRuntimeError: 写不了)");
  EXPECT_EQ(window.buttons(), RUNNING);
}

TEST(CaptureAppEvents, FinishedReturnsToIdleAndOffersWhatTheBatchHas) {
  struct Case {
    EventMap payload;
    bool workbook;
    bool failures;
    std::string status;
    std::string buttons;
  };
  const std::vector<Case> cases = {
      {EventMap{{"stopped", true}}, true, true, "任务已停止",
       "start=normal pause=disabled:暂停 stop=disabled retry=normal folder=normal xlsx=normal"},
      {EventMap{{"stopped", false}}, false, false, "任务已完成",
       "start=normal pause=disabled:暂停 stop=disabled retry=disabled folder=normal xlsx=disabled"},
      {EventMap{}, true, false, "任务已完成",
       "start=normal pause=disabled:暂停 stop=disabled retry=disabled folder=normal xlsx=normal"},
  };
  for (const Case& c : cases) {
    WindowFixture window;
    CaptureApp& app = window.open();
    app.store = std::make_shared<BatchStore>(std::vector<std::string>{"10001"}, window.sim.clock, window.temp / "out");
    app.store->upsert(result("10001", c.failures ? LOOKUP_FAILED : PERSON_CAPTURED));
    if (c.workbook) testing::write_bytes(app.store->xlsx_path, "PK");
    CaptureAppProbe::set_running(app, true);
    CaptureAppProbe::handle(app, {"finished", c.payload});
    EXPECT_EQ(window.var(CaptureApp::current_status), c.status);
    EXPECT_EQ(window.buttons(), c.buttons);
    EXPECT_EQ(window.log_text(), "结果已保存：" + path_to_utf8(app.store->batch_dir) + "\n");
  }
}

TEST(CaptureAppEvents, FinishedWithoutAStoreOnlyReturnsToIdle) {
  WindowFixture window;
  CaptureApp& app = window.open();
  CaptureAppProbe::set_running(app, true);
  CaptureAppProbe::handle(app, {"finished", EventMap{{"stopped", true}}});
  EXPECT_EQ(window.buttons(), IDLE);
  EXPECT_EQ(window.log_text(), "");
}

// A box holds up the drain: the "finished" behind a "fatal" is handled only once the box is closed.
TEST(CaptureAppEvents, TheDrainWaitsForAnOpenBox) {
  WindowFixture window;
  CaptureApp& app = window.open();
  CaptureAppProbe::set_running(app, true);
  std::string buttons_while_open;
  window.dialogs->while_open = [&] { buttons_while_open = window.buttons(); };
  app.events->put({"fatal", std::string("RuntimeError: boom")});
  app.events->put({"finished", EventMap{{"stopped", false}}});
  CaptureAppProbe::poll(app);
  EXPECT_EQ(buttons_while_open, RUNNING);
  EXPECT_EQ(window.buttons(), IDLE);
  EXPECT_FALSE(app.events->get_nowait());
}

// A handler that fails is reported in the log and a box, and the events behind it are still handled.
TEST(CaptureAppEvents, AFailingHandlerIsShownAndThePollGoesOn) {
  WindowFixture window;
  CaptureApp& app = window.open();
  app.startup_generation = 1;
  auto request = std::make_shared<const StartupRequest>(StartupRequest{.generation = 1, .numbers = {"10001"}});
  app.events->put({"startup_ready", std::make_shared<const StartupReady>(StartupReady{1, request, nullptr, nullptr})});
  app.events->put(stage_event(1, "下一条"));
  CaptureAppProbe::poll(app);
  EXPECT_EQ(window.log_text(), "程序内部错误：TypeError: startup_ready 缺少批次、任务或启动请求\n下一条\n");
  EXPECT_EQ(window.dialogs->joined(), "error(程序内部错误|TypeError: startup_ready 缺少批次、任务或启动请求)");
  // The poll is armed again.
  EXPECT_NE(app.tk().call({"after", "info"}), "");
}

// A worker whose thread cannot start leaves the window idle, not running for ever.
TEST(CaptureAppEvents, AWorkerThatCannotStartReturnsToIdle) {
  WindowFixture window;
  CaptureApp& app = window.open();
  app.startup_generation = 1;
  auto store = std::make_shared<BatchStore>(std::vector<std::string>{}, window.sim.clock, window.temp / "out");
  auto worker = std::make_shared<CaptureWorker>(std::vector<std::string>{}, PositionMap{}, nullptr, store,
                                                [](WorkerEvent) {}, window.sim.clock,
                                                [] { return std::shared_ptr<const RecognitionService>(); });
  worker->start();  // a second start throws
  ASSERT_TRUE(worker->wait_for_end(10));
  auto request = std::make_shared<const StartupRequest>(StartupRequest{.generation = 1, .numbers = {"10001"}});
  CaptureAppProbe::set_preparing(app, true);
  app.events->put({"startup_ready", std::make_shared<const StartupReady>(StartupReady{1, request, store, worker})});
  CaptureAppProbe::poll(app);
  EXPECT_EQ(window.buttons(), IDLE);
  EXPECT_EQ(window.var(CaptureApp::current_status), "启动准备失败");
  ASSERT_EQ(window.dialogs->log.size(), 1u);
  EXPECT_EQ(window.dialogs->log[0].rfind("error(程序内部错误|RuntimeError: ", 0), 0u) << window.dialogs->log[0];
}

}  // namespace
}  // namespace varnholt
