// The window's commands through its buttons: QQ detection and choice, the installer, the import, start,
// retry, pause, the open commands, with every failure the user can meet.
#include <gtest/gtest.h>

#include "varnholt/errors.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/sim/sim_qq.hpp"
#include "varnholt/settings.hpp"
#include "window_fixture.hpp"

namespace varnholt {
namespace {

using testing::WindowFixture;

constexpr const char* DETECT = ".container.qq.detect";
constexpr const char* CHOOSE_QQ = ".container.qq.choose";
constexpr const char* CHOOSE_INPUT = ".container.input.choose";
constexpr const char* QQ_TYPES = "open(选择 QQ.exe|QQ 可执行文件:QQ.exe;EXE:*.exe)";
constexpr const char* LIST_TYPES = "open(选择 QQ 号码文件|号码文件:*.txt *.csv;TXT:*.txt;CSV:*.csv)";

// The path as the system writes it (back-slashes on Windows).
std::string native(const std::string& path) { return path_to_utf8(normal_path(path_from_utf8(path))); }

std::shared_ptr<const CaptureResult> row(const std::string& qq, const std::string& status) {
  return std::make_shared<const CaptureResult>(CaptureResult{.index = 1, .qq = qq, .status = status});
}

TEST(DetectQQ, EveryPressWithoutQQWarnsAgain) {
  WindowFixture window;
  window.open();
  window.press(DETECT);
  window.press(DETECT);
  const std::string warning = "warning(未找到 QQ|请安装 QQ 9.7.21，或者手动选择安装目录中的 QQ.exe。)";
  EXPECT_EQ(window.dialogs->joined(), warning + " " + warning);
  EXPECT_EQ(window.var(CaptureApp::qq_status), "未找到已安装的 QQ 9.7.21");
}

TEST(DetectQQ, ASavedPathThatIsGoneStaysInTheSettingsWhenNothingIsFound) {
  WindowFixture window;
  std::filesystem::create_directories(window.settings_file().parent_path());
  testing::write_bytes(window.settings_file(), R"({"qq_exe": "/gone/QQ.exe"})");
  CaptureApp& app = window.open();
  window.press(DETECT);
  EXPECT_FALSE(app.qq_exe);
  EXPECT_EQ(load_settings()["qq_exe"], "/gone/QQ.exe");
}

// A QQ.exe the user picked in a folder of its own, beside a standard installation: detection keeps it,
// whether it was saved by an earlier run or chosen with the button just now.
TEST(DetectQQ, AQQExeSavedOrChosenByHandWinsOverAStandardInstallation) {
  for (const bool chosen_now : {false, true}) {
    WindowFixture window;
    window.install_qq();
    const std::filesystem::path own = window.temp / "own QQ" / "QQ.exe";
    testing::write_bytes(own, "MZ");
    if (!chosen_now) save_settings(SettingsMap{{"qq_exe", path_to_utf8(own)}});
    CaptureApp& app = window.open();
    if (chosen_now) {
      window.dialogs->files = {path_to_utf8(own)};
      window.press(CHOOSE_QQ);
    }
    window.press(DETECT);
    const std::string shown = native(path_to_utf8(own));
    EXPECT_EQ(app.qq_exe, path_from_utf8(shown)) << chosen_now;
    EXPECT_EQ(window.var(CaptureApp::qq_status), "已找到 QQ：" + shown) << chosen_now;
    EXPECT_EQ(load_settings()["qq_exe"], shown) << chosen_now;
  }
}

TEST(ChooseQQExe, TakesAnyCaseOfQQExeAndRefusesTheInstaller) {
  struct Case {
    std::string chosen;
    bool taken;
  };
  for (const Case& c :
       std::vector<Case>{{"/opt/QQ/Qq.EXE", true}, {"/opt/QQ/QQ9.7.21.29280.exe", false}, {"", false}}) {
    WindowFixture window;
    CaptureApp& app = window.open();
    window.dialogs->files = {c.chosen};
    window.press(CHOOSE_QQ);
    if (c.taken) {
      const std::string shown = native(c.chosen);
      EXPECT_EQ(app.qq_exe, path_from_utf8(shown));
      EXPECT_EQ(window.var(CaptureApp::qq_status), "已选择 QQ：" + shown);
      EXPECT_EQ(load_settings()["qq_exe"], shown);
      EXPECT_EQ(window.dialogs->joined(), QQ_TYPES);
    } else {
      EXPECT_FALSE(app.qq_exe) << c.chosen;
      EXPECT_EQ(window.var(CaptureApp::qq_status), "未找到已安装的 QQ 9.7.21");
      EXPECT_FALSE(std::filesystem::exists(window.settings_file()));
      EXPECT_EQ(window.dialogs->joined(),
                std::string(QQ_TYPES) +
                    (c.chosen.empty() ? "" : " error(文件不正确|请选择安装目录中的 QQ.exe，不要选择 QQ 安装包。)"));
    }
  }
}

TEST(ChooseQQExe, AChoiceThatCannotBeSavedIsUsedAndTheUserIsTold) {
  WindowFixture window;
  testing::write_bytes(window.temp / "appdata", "a file where the folder belongs");
  testing::write_bytes(window.temp / "QQ9.7.21.29280.exe", "MZ");
  CaptureApp& app = window.open();
  window.dialogs->files = {"/opt/QQ/QQ.exe"};
  window.press(CHOOSE_QQ);
  EXPECT_EQ(app.qq_exe, path_from_utf8(native("/opt/QQ/QQ.exe")));
  EXPECT_EQ(window.var(CaptureApp::qq_status), "已选择 QQ：" + native("/opt/QQ/QQ.exe"));
  EXPECT_EQ(window.state(CaptureApp::install_button), "disabled");
  ASSERT_EQ(window.dialogs->log.size(), 2u);
  EXPECT_EQ(window.dialogs->log[1].rfind("warning(无法保存设置|本次仍使用这个 QQ.exe", 0), 0u)
      << window.dialogs->log[1];
}

TEST(InstallQQ, StartsTheShippedInstallerInItsFolderOrSaysWhy) {
  {
    WindowFixture window;
    CaptureApp& app = window.open();
    window.press(CaptureApp::install_button);  // disabled: nothing
    app.tk().call({CaptureApp::install_button, "configure", "-state", "normal"});
    window.press(CaptureApp::install_button);
    EXPECT_EQ(window.dialogs->joined(), "error(缺少安装文件|安装包中没有找到 QQ9.7.21.29280.exe。)");
    EXPECT_EQ(window.sim.processes.log, "");
  }
  {
    WindowFixture window;
    testing::write_bytes(window.temp / "QQ9.7.21.29280.exe", "MZ");
    window.open();
    window.press(CaptureApp::install_button);
    EXPECT_EQ(window.sim.processes.log, "start(" + path_to_utf8(window.temp / "QQ9.7.21.29280.exe") + "," +
                                            path_to_utf8(window.temp.path()) + ")");
    EXPECT_EQ(window.dialogs->joined(), "info(QQ 安装|已打开 QQ 官方安装程序。安装完成后返回本工具并点击“重新检测”。)");
    window.sim.processes.fail_next = true;
    window.dialogs->log.clear();
    window.press(CaptureApp::install_button);
    EXPECT_EQ(window.dialogs->joined(), "error(无法启动安装程序|模拟故障：无法创建进程)");
  }
}

// The README's place for the installer: it must run in that folder, which is not the current one.
TEST(InstallQQ, AnInstallerInResourcesStartsInResources) {
  WindowFixture window;
  testing::write_bytes(window.temp / "resources" / "QQ9.7.21.29280.exe", "MZ");
  window.open();
  window.press(CaptureApp::install_button);
  EXPECT_EQ(window.sim.processes.log, "start(" + path_to_utf8(window.temp / "resources" / "QQ9.7.21.29280.exe") + "," +
                                          path_to_utf8(window.temp / "resources") + ")");
}

TEST(ChooseInput, ImportsAListAndShowsItsCounts) {
  WindowFixture window;
  CaptureApp& app = window.open();
  testing::write_bytes(window.temp / "list.txt", "QQ号\n10001\n10002\n10001\nabc\n\n1234\n");
  window.dialogs->files = {path_to_utf8(window.temp / "list.txt")};
  window.press(CHOOSE_INPUT);
  EXPECT_EQ(window.dialogs->joined(), LIST_TYPES);
  EXPECT_EQ(window.var(CaptureApp::input_path), path_to_utf8(window.temp / "list.txt"));
  EXPECT_EQ(window.var(CaptureApp::import_status), "有效 2 个，重复 1 个，非法 2 行");
  ASSERT_TRUE(app.import_summary);
  EXPECT_EQ(app.import_summary->numbers, (std::vector<std::string>{"10001", "10002"}));
  EXPECT_EQ(window.log_text(), "");
}

// Bad lists get a clear box and leave the previous import in force.
TEST(ChooseInput, AListThatCannotBeReadKeepsThePreviousImport) {
  struct Case {
    std::string name;
    std::string bytes;  // none: the file does not exist
    std::string box;
  };
  const std::vector<Case> cases = {
      {"missing.txt", "", "error(无法读取号码|找不到号码文件："},
      {"gbk.txt", "\xc4\xe3\xba\xc3\n10001\n", "error(无法读取号码|'utf-8' codec can't decode"},
      {"list.xlsx", "10001\n", "error(无法读取号码|只支持 TXT 或 CSV 文件)"},
      {"folder.txt", "", "error(无法读取号码|"},  // the system's own text follows
  };
  for (const Case& c : cases) {
    WindowFixture window;
    CaptureApp& app = window.open();
    testing::write_bytes(window.temp / "good.txt", "10001\n");
    if (!c.bytes.empty()) testing::write_bytes(window.temp / c.name, c.bytes);
    if (c.name == "folder.txt") std::filesystem::create_directory(window.temp / c.name);
    window.dialogs->files = {path_to_utf8(window.temp / "good.txt"), path_to_utf8(window.temp / c.name)};
    window.press(CHOOSE_INPUT);
    window.dialogs->log.clear();
    window.press(CHOOSE_INPUT);
    ASSERT_EQ(window.dialogs->log.size(), 2u);
    EXPECT_EQ(window.dialogs->log[1].rfind(c.box, 0), 0u) << window.dialogs->log[1];
    EXPECT_EQ(window.var(CaptureApp::input_path), path_to_utf8(window.temp / "good.txt"));
    EXPECT_EQ(window.var(CaptureApp::import_status), "有效 1 个，重复 0 个，非法 0 行");
    ASSERT_TRUE(app.import_summary) << c.name;
    EXPECT_EQ(app.import_summary->numbers, std::vector<std::string>{"10001"});
  }
}

// A list whose name holds Tcl's special characters is shown as text and runs nothing.
TEST(ChooseInput, AFileNameWithTclSyntaxIsOnlyText) {
  WindowFixture window;
  CaptureApp& app = window.open();
  const std::string name = "list [exec touch X] $HOME {a} }{ ;.txt";
  testing::write_bytes(window.temp / name, "10001\n");
  window.dialogs->files = {path_to_utf8(window.temp / name)};
  window.press(CHOOSE_INPUT);
  EXPECT_EQ(window.var(CaptureApp::input_path), path_to_utf8(window.temp / name));
  EXPECT_EQ(app.tk().call({".container.input.path", "get"}), path_to_utf8(window.temp / name));
  CaptureAppProbe::append_log(app, name);
  EXPECT_EQ(window.log_text(), name + "\n");
  EXPECT_FALSE(std::filesystem::exists(window.temp / "X"));
}

TEST(ChooseInput, AnEmptyListImportsNothingAndTheStartSaysSo) {
  WindowFixture window;
  CaptureApp& app = window.open();
  testing::write_bytes(window.temp / "empty.csv", "");
  window.dialogs->files = {path_to_utf8(window.temp / "empty.csv")};
  window.press(CHOOSE_INPUT);
  EXPECT_EQ(window.var(CaptureApp::import_status), "有效 0 个，重复 0 个，非法 0 行");
  window.press(CaptureApp::start_button);
  EXPECT_EQ(window.dialogs->joined(),
            std::string(LIST_TYPES) + " warning(没有号码|请先选择包含 QQ 号的 TXT 或 CSV 文件。)");
  EXPECT_EQ(app.startup_generation, 0);
}

TEST(Start, RefusesWithoutNumbersOrQQAndStartsNothing) {
  WindowFixture window;
  CaptureApp& app = window.open();
  window.press(CaptureApp::start_button);
  testing::write_bytes(window.temp / "bad.txt", "abc\nxyz\n1\n");
  window.dialogs->files = {path_to_utf8(window.temp / "bad.txt")};
  window.press(CHOOSE_INPUT);
  EXPECT_EQ(window.var(CaptureApp::import_status), "有效 0 个，重复 0 个，非法 3 行");
  window.press(CaptureApp::start_button);
  testing::write_bytes(window.temp / "good.txt", "10001\n");
  window.dialogs->files = {path_to_utf8(window.temp / "good.txt")};
  window.press(CHOOSE_INPUT);
  window.press(CaptureApp::start_button);
  const std::string no_numbers = "warning(没有号码|请先选择包含 QQ 号的 TXT 或 CSV 文件。)";
  EXPECT_EQ(window.dialogs->joined(), no_numbers + " " + LIST_TYPES + " " + no_numbers + " " + LIST_TYPES +
                                          " warning(未找到 QQ|请安装 QQ 9.7.21，或者手动选择安装目录中的 QQ.exe。)");
  EXPECT_EQ(app.startup_generation, 0);
  EXPECT_FALSE(app.preparation);
  EXPECT_EQ(window.var(CaptureApp::current_status), "等待开始");
}

// No logged-in QQ on the desktop: the start launches QQ.exe and asks the user to log in.
TEST(Start, PreparesOnAThreadAndAsksForTheLoginWhenNoQQRuns) {
  WindowFixture window;
  const auto exe = window.install_qq();
  CaptureApp& app = window.open();
  testing::write_bytes(window.temp / "list.txt", "10001\n10002\n");
  window.dialogs->files = {path_to_utf8(window.temp / "list.txt")};
  window.press(CHOOSE_INPUT);
  window.dialogs->log.clear();
  window.press(CaptureApp::start_button);
  EXPECT_EQ(app.startup_generation, 1);
  ASSERT_TRUE(app.preparation);
  const StartupRequest& request = *app.preparation->request;
  EXPECT_EQ(request.generation, 1);
  EXPECT_EQ(request.numbers, (std::vector<std::string>{"10001", "10002"}));
  EXPECT_EQ(request.index_by_qq, (PositionMap{{"10001", 1}, {"10002", 2}}));
  EXPECT_EQ(request.qq_exe, exe);
  EXPECT_FALSE(request.store);
  EXPECT_FALSE(request.window_handle);
  EXPECT_EQ(request.log_message, "开始新批次");
  EXPECT_EQ(window.var(CaptureApp::current_status), "正在检测已登录的 QQ 窗口…");
  EXPECT_EQ(window.state(CaptureApp::start_button), "disabled");
  EXPECT_EQ(window.log_text(), "正在准备任务，界面可继续响应…\n");

  ASSERT_TRUE(window.pump_until([&] { return !window.dialogs->log.empty(); }));
  EXPECT_EQ(window.dialogs->joined(),
            "info(请登录 QQ|已启动 QQ。请手动完成登录，看到 QQ 主窗口后重新点击“开始截图”。)");
  EXPECT_EQ(window.var(CaptureApp::current_status), "等待 QQ 登录");
  EXPECT_EQ(window.state(CaptureApp::start_button), "normal");
  EXPECT_EQ(window.sim.processes.log, "start(" + path_to_utf8(exe) + "," + path_to_utf8(exe.parent_path()) + ")");
}

TEST(Start, ABatchFolderThatCannotBeMadeIsShownAsAStartError) {
  WindowFixture window;
  window.install_qq();
  platform::sim::SimQQ qq(window.sim.desktop);
  testing::write_bytes(window.profile_dir(), "a file where the profile folder belongs");
  window.open();
  testing::write_bytes(window.temp / "list.txt", "10001\n");
  window.dialogs->files = {path_to_utf8(window.temp / "list.txt")};
  window.press(CHOOSE_INPUT);
  window.dialogs->log.clear();
  window.press(CaptureApp::start_button);
  ASSERT_TRUE(window.pump_until([&] { return !window.dialogs->log.empty(); }));
  EXPECT_EQ(window.dialogs->log[0].rfind("error(无法开始|", 0), 0u) << window.dialogs->log[0];
  EXPECT_EQ(window.var(CaptureApp::current_status), "启动准备失败");
  EXPECT_NE(window.log_text().find("启动准备失败："), std::string::npos) << window.log_text();
  EXPECT_EQ(window.state(CaptureApp::start_button), "normal");
}

TEST(RetryFailed, RetriesTheBatchsFailedNumbersAtTheBatchsOwnPositions) {
  WindowFixture window;
  CaptureApp& app = window.open();
  app.import_summary = ImportSummary{{"90001"}};  // another list imported since the batch began
  app.store = std::make_shared<BatchStore>(std::vector<std::string>{"10001", "10002", "10003"}, window.sim.clock,
                                           window.temp / "out");
  app.store->upsert(row("10003", LOOKUP_FAILED));
  app.store->upsert(row("10001", LOOKUP_FAILED));
  app.store->upsert(row("10002", GROUP_ONLY));
  app.tk().call({CaptureApp::retry_button, "configure", "-state", "normal"});
  window.press(CaptureApp::retry_button);
  ASSERT_TRUE(app.preparation);
  const StartupRequest& request = *app.preparation->request;
  EXPECT_EQ(request.numbers, (std::vector<std::string>{"10001", "10003"}));
  EXPECT_EQ(request.index_by_qq, (PositionMap{{"10001", 1}, {"10002", 2}, {"10003", 3}}));
  EXPECT_EQ(request.store, app.store);
  EXPECT_EQ(request.log_message, "开始重试 2 个失败号码");
  EXPECT_EQ(app.startup_generation, 1);
}

TEST(RetryFailed, SaysSoWhenNothingFailed) {
  WindowFixture window;
  CaptureApp& app = window.open();
  app.import_summary = ImportSummary{{"10001"}};
  app.store = std::make_shared<BatchStore>(std::vector<std::string>{"10001"}, window.sim.clock, window.temp / "out");
  app.tk().call({CaptureApp::retry_button, "configure", "-state", "normal"});
  window.press(CaptureApp::retry_button);
  EXPECT_EQ(window.dialogs->joined(), "info(无需重试|当前批次没有查询失败的号码。)");
  EXPECT_FALSE(app.preparation);
  EXPECT_EQ(app.startup_generation, 0);
}

TEST(TogglePause, AlternatesBetweenPauseAndResume) {
  WindowFixture window;
  CaptureApp& app = window.open();
  auto store = std::make_shared<BatchStore>(std::vector<std::string>{"10001"}, window.sim.clock, window.temp / "out");
  app.worker = std::make_shared<CaptureWorker>(
      std::vector<std::string>{"10001"}, PositionMap{{"10001", 1}}, nullptr, store, [](WorkerEvent) {},
      window.sim.clock, [] { return std::shared_ptr<const RecognitionService>(); });
  CaptureAppProbe::set_running(app, true);
  window.press(CaptureApp::pause_button);
  EXPECT_TRUE(app.worker->pause_event);
  EXPECT_EQ(window.text(CaptureApp::pause_button) + "|" + window.var(CaptureApp::current_status),
            "继续|将在当前号码完成后暂停");
  window.press(CaptureApp::pause_button);
  EXPECT_FALSE(app.worker->pause_event);
  EXPECT_EQ(window.text(CaptureApp::pause_button) + "|" + window.var(CaptureApp::current_status), "暂停|继续执行");
  window.press(CaptureApp::stop_button);  // not alive: nothing
  EXPECT_EQ(window.log_text(), "");
}

TEST(OpenResults, OpensTheFolderAndTheWorkbookThroughTheShell) {
  WindowFixture window;
  CaptureApp& app = window.open();
  window.press(CaptureApp::open_folder_button);
  app.store = std::make_shared<BatchStore>(std::vector<std::string>{"10001"}, window.sim.clock, window.temp / "out");
  for (const char* button : {CaptureApp::open_folder_button, CaptureApp::open_xlsx_button}) {
    app.tk().call({button, "configure", "-state", "normal"});
  }
  window.press(CaptureApp::open_xlsx_button);  // no workbook yet: nothing
  window.press(CaptureApp::open_folder_button);
  testing::write_bytes(app.store->xlsx_path, "PK");
  window.press(CaptureApp::open_xlsx_button);
  EXPECT_EQ(window.sim.shell.log,
            "open(" + path_to_utf8(app.store->batch_dir) + ") open(" + path_to_utf8(app.store->xlsx_path) + ")");
  EXPECT_EQ(window.dialogs->joined(), "");

  window.sim.shell.fail_next = std::make_exception_ptr(OSError("没有关联的程序"));
  window.press(CaptureApp::open_xlsx_button);
  std::filesystem::remove_all(app.store->batch_dir);
  window.press(CaptureApp::open_folder_button);
  EXPECT_EQ(window.dialogs->joined(), "error(无法打开图片表格|没有关联的程序) error(无法打开结果目录|找不到结果目录：" +
                                          path_to_utf8(app.store->batch_dir) + ")");
}

}  // namespace
}  // namespace varnholt
