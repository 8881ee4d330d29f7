// Finding the logged-in QQ main windows, starting QQ.exe, and the Linux stand-in desktop.
#include <gtest/gtest.h>

#include <new>

#include "test_env.hpp"
#include "test_support.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/sim/sim_desktop.hpp"
#include "varnholt/platform/sim/sim_processes.hpp"
#include "varnholt/qq_automation.hpp"

namespace varnholt {
namespace {

using testing::failure_of;

class QQMainWindows : public ::testing::Test {
 protected:
  std::shared_ptr<platform::sim::Node> window(std::string name, std::string title, platform::Rect rect,
                                              std::string class_name = "TXGuiFoundation") {
    return sim.add_window({.name = name, .text = title, .class_name = class_name, .rect = rect, .pid = 100});
  }

  std::string listed() {
    std::string text;
    for (const QQWindowInfo& info : QQAutomation::list_main_windows(sim)) {
      text += "[" + sim.window(info.handle).name + " " + info.title + " " + std::to_string(info.pid) + " " +
              std::to_string(info.left) + "," + std::to_string(info.top) + " " + std::to_string(info.width) + "x" +
              std::to_string(info.height) + "]";
    }
    return text;
  }

  platform::VirtualClock clock;
  platform::sim::SimDesktop sim{clock};
};

TEST_F(QQMainWindows, ListsVisibleQQWindowsOfAtLeast240By400InOrder) {
  window("smallest", "QQ", {-1920, 0, -1680, 400});
  window("narrow", "QQ", {0, 0, 239, 400});
  window("low", "QQ", {0, 0, 240, 399});
  window("blank", "QQ ", {0, 0, 300, 600});
  window("class", "QQ", {0, 0, 300, 600}, "TXGuiFoundation ");
  window("hidden", "QQ", {0, 0, 300, 600})->visible = false;
  window("hung", "QQ", {0, 0, 300, 600})->hung = true;
  window("disabled", "QQ", {10, 20, 310, 620})->enabled = false;
  EXPECT_EQ(listed(), "[smallest QQ 100 -1920,0 240x400][disabled QQ 100 10,20 300x600]");
  // The hung window's text query gave up after its 500 ms.
  EXPECT_DOUBLE_EQ(clock.monotonic(), 0.5);
}

TEST_F(QQMainWindows, WindowThatCannotBeReadIsLeftOutAndAFailedEnumerationPasses) {
  window("first", "QQ", {0, 0, 300, 600});
  window("second", "QQ", {5, 5, 305, 605});
  sim.fail_next(platform::sim::Op::Win32Rectangle, "first");
  EXPECT_EQ(listed(), "[second QQ 100 5,5 300x600]");
  sim.fail_next(platform::sim::Op::Win32Text, "second");
  EXPECT_EQ(listed(), "[first QQ 100 0,0 300x600]");
  sim.fail_next(platform::sim::Op::FindTopLevelWindows);
  EXPECT_THROW(QQAutomation::list_main_windows(sim), platform::DesktopError);
  // Running out of memory is no fault of one window.
  sim.fail_next(platform::sim::Op::Win32Rectangle, "first", 1, 0, std::make_exception_ptr(std::bad_alloc()));
  EXPECT_THROW(QQAutomation::list_main_windows(sim), std::bad_alloc);
}

TEST(QQLaunch, StartsTheExecutableInItsOwnFolder) {
  testing::TempDir temp;
  std::filesystem::path exe = temp / "Tencent QQ" / "QQ.exe";
  testing::write_bytes(exe, "MZ");
  platform::sim::SimProcesses processes;
  EXPECT_EQ(QQAutomation::launch(processes, exe), 9000);
  EXPECT_EQ(processes.log, "start(" + path_to_utf8(exe) + "," + path_to_utf8(temp / "Tencent QQ") + ")");
}

TEST(QQLaunch, RefusesAMissingFileOrAFolder) {
  testing::TempDir temp;
  platform::sim::SimProcesses processes;
  for (const std::filesystem::path& path : {temp / "QQ.exe", temp.path()}) {
    EXPECT_EQ(failure_of([&] { QQAutomation::launch(processes, path); }),
              "FileNotFoundError: 找不到 QQ.exe：" + path_to_utf8(path));
  }
  EXPECT_EQ(processes.log, "");
}

TEST(QQLaunch, PassesAFailedStartOnUnchanged) {
  testing::TempDir temp;
  testing::write_bytes(temp / "QQ.exe", "MZ");
  platform::sim::SimProcesses processes;
  processes.fail_next = true;
  EXPECT_EQ(failure_of([&] { QQAutomation::launch(processes, temp / "QQ.exe"); }),
            "RuntimeError: 模拟故障：无法创建进程");
  EXPECT_EQ(processes.log, "");
}

TEST(DefaultDesktop, SaysThatQQAutomationNeedsWindows) {
  if (testing::has_windows_desktop()) GTEST_SKIP() << "the desktop is a real Windows desktop here";
  EXPECT_EQ(failure_of([] { QQAutomation::list_main_windows(platform::default_desktop()); }),
            "RuntimeError: QQ 自动化需要 Windows：当前系统没有 Windows 桌面（UI Automation 与 Win32 窗口），"
            "无法查找或操作 QQ 窗口");
  EXPECT_EQ(failure_of([] { QQAutomation(platform::default_desktop(), platform::real_clock(), 1); }),
            "RuntimeError: QQ 自动化需要 Windows：当前系统没有 Windows 桌面（UI Automation 与 Win32 窗口），"
            "无法查找或操作 QQ 窗口");
}

}  // namespace
}  // namespace varnholt
