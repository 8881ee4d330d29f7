// Whole batches through the window on the simulated QQ desktop: start with a window choice, pause,
// resume, stop, retry and open the results; and the close flow while preparing, running and idle.
#include <gtest/gtest.h>

#include "varnholt/paths.hpp"
#include "varnholt/platform/sim/sim_qq.hpp"
#include "window_fixture.hpp"

namespace varnholt {
namespace {

using platform::sim::SimCard;
using platform::sim::SimQQ;
using platform::sim::SimResults;
using testing::WindowFixture;

// One result row whose text contains the number and whose card has the given kind.
SimResults card_for(const std::string& qq, const std::string& kind = "person") {
  return {.rows = {{.text = "张三 " + qq, .card = SimCard{.kind = kind}}}};
}

// Sets up two QQ windows and a gate that holds each lookup until the test lets it through, so a
// test can press buttons at a known point of the batch.
class WindowBatch : public ::testing::Test {
 protected:
  WindowBatch() {
    window.install_qq();
    // Only the second window knows these numbers, so a batch bound to the first would not find
    // them. 10002 is left out on purpose and is the number that fails.
    for (const char* qq : {"10001", "10004", "10005"}) second.results_for(qq, card_for(qq));
    second.results_for("10003", card_for("10003", "group"));
  }
  // The threads a failed test left behind still reach QQ's simulated windows, which go before the fixture.
  ~WindowBatch() override {
    // The gate has to open first: a worker still held there would never end, and the wait below is
    // for such threads.
    lookups.gate->open();
    window.wait_for_threads();
  }

  CaptureApp& open() { return window.open(lookups.kinds(window.sim.platform())); }

  // The path is queued as the file dialog's answer before the button that asks for it is pressed.
  void import(const std::string& name, const std::string& numbers) {
    testing::write_bytes(window.temp / name, numbers);
    window.dialogs->files.push_back(path_to_utf8(window.temp / name));
    window.press(".container.input.choose");
  }

  // Picks the second of the two QQ windows once the choice dialog shows.
  void choose_second_window() {
    // This only arms a callback, so it must be called before the press that leads to the choice
    // dialog. The list counts from 0, so index 1 is the second window.
    window.when_choice_open([this] {
      TkInterp& tk = window.app().tk();
      tk.call({".window_choice.list", "selection", "clear", 0, "end"});
      tk.call({".window_choice.list", "selection", "set", 1});
      tk.call({".window_choice.buttons.ok", "invoke"});
    });
  }

  bool log_has(const std::string& line) { return window.log_text().find(line) != std::string::npos; }
  // Keeps the window's events flowing until a worker stands at the gate; from then on the batch
  // cannot advance by itself.
  bool wait_at_gate() {
    return window.pump_until([&] { return lookups.gate->waiting() == 1; });
  }
  std::string status() { return window.var(CaptureApp::current_status); }
  std::string counts() { return window.var(CaptureApp::count_status); }
  // Runs the script registered for the window manager's close request, so the test takes the same
  // path as a user closing the window.
  void close_request() {
    TkInterp& tk = window.app().tk();
    tk.call({"eval", tk.call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
  }

  // Members are destroyed in reverse order, so this one must stay first: both QQ windows are built
  // on its simulated desktop.
  WindowFixture window;
  SimQQ first{window.sim.desktop, 4242, {100, 100, 500, 900}};
  SimQQ second{window.sim.desktop, 4343, {600, 100, 1000, 900}};
  testing::GatedLookups lookups;
};

TEST_F(WindowBatch, ImportStartChoosePauseResumeStopRetryAndOpen) {
  // Tcl syntax in the list's name and in the batch folder's path must stay text.
  const auto profile = window.temp / "profile [exec touch X] $HOME {b}";
  // Read as Tcl code, the brackets would run a command and $HOME would be substituted. The
  // variable is set before the window opens because the batch folder is created under this
  // profile.
  testing::ScopedEnv user_profile("USERPROFILE", path_to_utf8(profile));
  CaptureApp& app = open();
  const std::string list_name = "号码 [exec touch X] $HOME {a}.txt";
  import(list_name, "10001\n10002\n10003\n10004\n10005\n");
  EXPECT_EQ(window.var(CaptureApp::input_path), path_to_utf8(window.temp / list_name));

  choose_second_window();
  window.press(CaptureApp::start_button);
  ASSERT_TRUE(wait_at_gate());
  ASSERT_TRUE(window.pump_until([&] { return status() == "正在查询 10001（1/5）"; }));
  ASSERT_TRUE(app.store);
  const auto batch = app.store->batch_dir;
  EXPECT_EQ(batch.parent_path(), profile / "Documents" / "Varnholt");
  // The handle shows that the choice made in the dialog reached the lookup.
  EXPECT_EQ(*lookups.bound, std::vector<std::int64_t>{second.handle()});
  EXPECT_EQ(window.buttons(),
            "start=disabled pause=normal:暂停 stop=normal retry=disabled folder=disabled xlsx=disabled");
  EXPECT_EQ(window.progress(), "0/5");

  // Each allow(1) lets one lookup pass, and the worker then stops at the gate again with the next
  // number.
  lookups.gate->allow(1);
  ASSERT_TRUE(wait_at_gate());  // at 10002, past its pause test
  ASSERT_TRUE(window.pump_until([&] { return log_has("10001：个人资料已截图"); }));
  window.press(CaptureApp::pause_button);
  EXPECT_EQ(window.text(CaptureApp::pause_button) + "|" + status(), "继续|将在当前号码完成后暂停");
  lookups.gate->allow(1);
  ASSERT_TRUE(window.pump_until([&] { return log_has("10002：查询失败"); }));
  // That nothing happens cannot be waited for as a condition, so the test gives the worker half a
  // second in which it could wrongly begin 10003.
  window.pump_for(0.5);
  EXPECT_EQ(lookups.gate->passed(), 2);  // paused before 10003
  EXPECT_EQ(lookups.gate->waiting(), 0);
  EXPECT_EQ(status(), "将在当前号码完成后暂停");

  window.press(CaptureApp::pause_button);
  EXPECT_EQ(window.text(CaptureApp::pause_button) + "|" + status(), "暂停|继续执行");
  ASSERT_TRUE(wait_at_gate());
  lookups.gate->allow(1);
  // Both halves are needed: waiting() may still be 1 from 10003 just after the gate allows it, and
  // only passed() == 3 shows that the waiting lookup is 10004.
  ASSERT_TRUE(window.pump_until([&] { return lookups.gate->passed() == 3 && lookups.gate->waiting() == 1; }));
  // Stop is pressed while 10004 is held at the gate. That number is still finished, and 10005 is
  // never begun.
  window.press(CaptureApp::stop_button);
  EXPECT_EQ(status(), "正在安全停止…");
  lookups.gate->allow(1);
  ASSERT_TRUE(window.pump_until([&] { return status() == "任务已停止"; }));
  // The group card of 10003 counts as a success, so 10001, 10003 and 10004 make three and 10002 is
  // the one failure.
  EXPECT_EQ(counts(), "成功 3\u3000失败 1\u3000本轮 4/5");
  EXPECT_EQ(window.progress(), "4/5");
  EXPECT_EQ(window.buttons(), "start=normal pause=disabled:暂停 stop=disabled retry=normal folder=normal xlsx=normal");
  EXPECT_EQ(lookups.gate->passed(), 4);
  for (const char* shot : {"10001.png", "10003.png", "10004.png"}) {
    EXPECT_TRUE(std::filesystem::exists(batch / "screenshots" / shot)) << shot;
  }
  EXPECT_FALSE(std::filesystem::exists(batch / "screenshots" / "10005.png"));
  EXPECT_NE(testing::read_bytes(batch / "run_meta.json").find("\"stopped\""), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(batch / u8"Varnholt清单_含图片.xlsx"));

  // QQ finds 10002 now; the retry runs that number alone and keeps the batch's counts.
  second.results_for("10002", card_for("10002", "group"));
  // A retry asks for the window again, so the callback has to be armed a second time.
  choose_second_window();
  window.press(CaptureApp::retry_button);
  ASSERT_TRUE(wait_at_gate());
  lookups.gate->allow(1);
  ASSERT_TRUE(window.pump_until([&] { return status() == "任务已完成"; }));
  EXPECT_EQ(app.store->batch_dir, batch);
  // Successes and failures cover the whole batch, 3 + 1 and 1 - 1, while the last figure counts
  // only this run's single number.
  EXPECT_EQ(counts(), "成功 4\u3000失败 0\u3000本轮 1/1");
  EXPECT_EQ(window.buttons(),
            "start=normal pause=disabled:暂停 stop=disabled retry=disabled folder=normal xlsx=normal");
  const std::string csv = testing::read_bytes(batch / u8"Varnholt清单.csv");
  // The retried number keeps row 2, its place in the imported list.
  EXPECT_NE(csv.find("2,10002,群资料，非个人QQ"), std::string::npos) << csv;
  EXPECT_NE(testing::read_bytes(batch / "run_meta.json").find("\"completed\""), std::string::npos);

  window.press(CaptureApp::open_folder_button);
  window.press(CaptureApp::open_xlsx_button);
  EXPECT_EQ(window.sim.shell.log,
            "open(" + path_to_utf8(batch) + ") open(" + path_to_utf8(batch / u8"Varnholt清单_含图片.xlsx") + ")");
  EXPECT_EQ(window.dialogs->joined(), "open(选择 QQ 号码文件|号码文件:*.txt *.csv;TXT:*.txt;CSV:*.csv)");

  const std::string log = window.log_text();
  const std::string start = "正在准备任务，界面可继续响应…\n正在检测已登录的 QQ 窗口…\n";
  // rfind with position 0 matches only at the start, so these lines must open the log in exactly
  // this order.
  EXPECT_EQ(log.rfind(start + "正在初始化截图和图标识别组件…\n开始批次：" + path_to_utf8(batch) + "\n", 0), 0u) << log;
  for (const std::string& line :
       {std::string("10002：查询失败（QQAutomationError: "), std::string("10003：群资料，非个人QQ\n"),
        std::string("已请求停止，将在当前号码完成后结束\n"), "结果已保存：" + path_to_utf8(batch) + "\n",
        std::string("开始重试 1 个失败号码\n10002：群资料，非个人QQ\n")}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_FALSE(std::filesystem::exists(window.temp / "X"));

  close_request();
  EXPECT_TRUE(app.destroyed());
  EXPECT_EQ(window.dialogs->log.size(), 1u);  // no question when idle
}

TEST_F(WindowBatch, ClosingWhilePreparingClosesAtOnceAndDropsTheRest) {
  auto held = std::make_shared<testing::Gate>();
  // Preparation is held while it lists the windows, so no choice dialog appears and none is armed.
  StartupPreparation::Kinds kinds = lookups.kinds_holding_listing(window.sim.platform(), held);
  CaptureApp& app = window.open(kinds);
  import("list.txt", "10001\n");
  window.press(CaptureApp::start_button);
  ASSERT_TRUE(window.pump_until([&] { return held->waiting() == 1; }));
  close_request();
  EXPECT_TRUE(app.destroyed());
  // One start followed by one close leaves the counter at 2.
  EXPECT_EQ(app.startup_generation, 2);
  // The listing is released only after the window is gone, so the preparation has to finish
  // without it. The app object outlives its window and can still be read.
  held->open();
  EXPECT_TRUE(app.preparation->wait_for_end(10));
  EXPECT_EQ(window.dialogs->log.size(), 1u);  // the import's file dialog; no question
}

TEST_F(WindowBatch, ClosingWhileRunningAsksAndWaitsForTheWorker) {
  CaptureApp& app = open();
  import("list.txt", "10001\n10003\n");
  choose_second_window();
  window.press(CaptureApp::start_button);
  ASSERT_TRUE(wait_at_gate());
  // Drops the import's file dialog, so the log holds only the close questions from here on.
  window.dialogs->log.clear();
  const std::string question = "ask(任务仍在运行|任务尚未完成。是否请求停止并关闭程序？)";

  // Answering no leaves both the window and the batch alone: no stop is requested.
  window.dialogs->answers = {false};
  close_request();
  EXPECT_FALSE(app.destroyed());
  EXPECT_FALSE(app.worker->stop_event);

  window.dialogs->answers = {true};
  close_request();
  EXPECT_TRUE(app.worker->stop_event);
  // Time in which the window could wrongly close while the lookup is still held.
  window.pump_for(0.5);
  EXPECT_FALSE(app.destroyed());  // the lookup under way is not cut short
  window.dialogs->answers = {false};
  // The stop requested by the earlier yes stays in force, so this no does not take it back.
  close_request();  // asked again; "no" no longer keeps the window
  EXPECT_EQ(window.dialogs->joined(), question + " " + question + " " + question);

  lookups.gate->allow(1);
  ASSERT_TRUE(window.pump_until([&] { return app.destroyed(); }));
  EXPECT_FALSE(app.worker->is_alive());
  // Two numbers were imported but only 10001 was looked up: the stop took effect before 10003.
  EXPECT_EQ(lookups.gate->passed(), 1);
  EXPECT_TRUE(std::filesystem::exists(app.store->xlsx_path));  // finished before the window went
}

}  // namespace
}  // namespace varnholt
