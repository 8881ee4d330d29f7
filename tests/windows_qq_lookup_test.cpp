// Whole lookups on Windows: QQAutomation over the Windows desktop, against the stand-in QQ of the test
// helper (another process, real Win32 windows) read through the scripted UI Automation server, on the real
// clock. Each number ends one of the lookup's ways: a person's card, a group's card, the find panel.
#include <windows.h>

#include <gtest/gtest.h>

#include "scripted_uia.hpp"
#include "stand_in_qq.hpp"
#include "test_support.hpp"
#include "varnholt/image_size.hpp"
#include "varnholt/platform/windows/windows_desktop.hpp"
#include "varnholt/qq_automation.hpp"

namespace varnholt {
namespace {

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
  testing::StandInQQ qq;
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
