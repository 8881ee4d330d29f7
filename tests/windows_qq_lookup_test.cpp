// Whole lookups on Windows: QQAutomation over the Windows desktop, against the stand-in QQ of the test
// helper (another process, real Win32 windows) read through the scripted UI Automation server, on the real
// clock. Each number ends one of the lookup's ways: a person's card, a group's card, the find panel.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "scripted_uia.hpp"
#include "test_support.hpp"
#include "varnholt/image_size.hpp"
#include "varnholt/qq_automation.hpp"
#include "varnholt/platform/windows/top_level_windows.hpp"
#include "varnholt/platform/windows/windows_desktop.hpp"

namespace varnholt {
namespace {

// The stand-in QQ, ended with the scope.
class StandInQQ {
 public:
  StandInQQ() {
    std::wstring command = L"\"" + std::filesystem::path(VARNHOLT_TEST_HELPER_PATH).wstring() + L"\" qq";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &_process)) {
      throw std::runtime_error("cannot start the stand-in QQ");
    }
  }
  ~StandInQQ() {
    TerminateProcess(_process.hProcess, 0);
    WaitForSingleObject(_process.hProcess, 5000);
    CloseHandle(_process.hThread);
    CloseHandle(_process.hProcess);
  }

  // Its main window's handle, once it shows; 0 when it does not within a few seconds.
  std::int64_t main_window() const { return window_titled("QQ", 10.0); }

  // Whether no window of this process has this title, waited for up to `limit_s` seconds of real time.
  bool none_titled(const std::string& title, double limit_s) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
    while (window_titled(title, 0.0) != 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // A window of this process with this title, looked for up to `limit_s` seconds of real time; else 0.
  std::int64_t window_titled(const std::string& title, double limit_s) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
    while (true) {
      for (const auto& window : platform::windows::find_windows("TXGuiFoundation", title)) {
        if (window->process_id() == static_cast<std::int64_t>(_process.dwProcessId)) return window->handle();
      }
      if (std::chrono::steady_clock::now() > deadline) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  PROCESS_INFORMATION _process{};
};

TEST(WindowsQQLookup, FindsAPersonAGroupAndThroughTheFindPanelAPerson) {
  struct Case {
    const char* qq;
    const char* status;
    const char* remark;
  };
  const Case cases[] = {
      {"10001", "个人资料已截图", "资料卡截图对应 QQ 号：10001"},
      {"20002", "群资料，非个人QQ", "号码 20002 只匹配到 QQ 群资料"},
      {"30003", "个人资料已截图", "通过 QQ 查找面板查询 30003"},
  };
  testing::ScriptedUia uia;
  StandInQQ qq;
  std::int64_t main_window = qq.main_window();
  ASSERT_NE(main_window, 0);
  testing::TempDir temp;
  {
    auto desktop = platform::windows::make_windows_desktop(platform::real_clock());
    QQAutomation automation(*desktop, platform::real_clock(), main_window);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.qq);
      std::filesystem::path screenshot = temp / "screenshots" / (std::string(c.qq) + ".png");
      CaptureOutcome outcome = automation.query_and_capture(c.qq, screenshot);
      EXPECT_EQ(outcome.status, c.status);
      EXPECT_EQ(outcome.remark, c.remark);
      // The card's own size: the copy is of the card, not of the screen.
      EXPECT_EQ(read_image_size(screenshot), (ImageSize{734, 534}));
      // Every card and panel the lookup took has been asked to close.
      EXPECT_TRUE(qq.none_titled("资料卡", 3.0));
      EXPECT_TRUE(qq.none_titled("查找", 3.0));
    }
  }
  EXPECT_EQ(uia.unreleased(), "");
}

}  // namespace
}  // namespace varnholt
