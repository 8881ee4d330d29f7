// One batch through the window on the Windows platform: the real Tk window, the Windows desktop read through
// the scripted UI Automation server, the stand-in QQ of another process, and real recognition, on the real
// clock; run twice in one process, so that threads that used the desktop end in between.
#include <windows.h>

#include <gtest/gtest.h>

#include "scripted_uia.hpp"
#include "stand_in_qq.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/windows/windows_desktop.hpp"
#include "window_fixture.hpp"

namespace varnholt {
namespace {

TEST(WindowsWindowBatch, APersonAndAGroupThroughTheWindowTwice) {
  testing::ScriptedUia uia;
  testing::StandInQQ qq;
  ASSERT_NE(qq.main_window(), 0);
  {
    auto desktop = platform::windows::make_windows_desktop(platform::real_clock());
    testing::WindowFixture window;
    window.install_qq();
    CaptureApp& app = window.open(
        {}, platform::Platform{*desktop, platform::real_clock(), platform::system_processes(), window.sim.shell});
    // Beside QQ, as a user would keep it: the clicks land on whatever is on top at their point.
    app.tk().call({"wm", "geometry", ".", "+1000+700"});
    testing::write_bytes(window.temp / "numbers.txt", "10001\n20002\n");
    window.dialogs->files.push_back(path_to_utf8(window.temp / "numbers.txt"));
    window.press(".container.input.choose");
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      // Under Wine the stand-in's window thread is busy for up to about 1.5 s after a run ends and then does
      // not answer the listing's text query within its limit; a user's next start comes later than that.
      ASSERT_TRUE(window.pump_until([&] { return qq.window_titled("QQ", 0.0) != 0; }));
      window.press(CaptureApp::start_button);
      ASSERT_TRUE(window.pump_until([&] { return window.var(CaptureApp::current_status) == "任务已完成"; }, 90))
          << window.var(CaptureApp::current_status) << "\n"
          << window.log_text();
      EXPECT_EQ(window.var(CaptureApp::count_status), "成功 2\u3000失败 0\u3000本轮 2/2");
      ASSERT_TRUE(app.store);
      const auto batch = app.store->batch_dir;
      const std::string csv = testing::read_bytes(batch / u8"Varnholt清单.csv");
      EXPECT_NE(csv.find("1,10001,个人资料已截图"), std::string::npos) << csv;
      EXPECT_NE(csv.find("2,20002,群资料，非个人QQ"), std::string::npos) << csv;
      for (const char* shot : {"10001.png", "20002.png"}) {
        EXPECT_TRUE(std::filesystem::exists(batch / "screenshots" / shot)) << shot;
      }
    }
  }
  EXPECT_EQ(uia.unreleased(), "");
}

}  // namespace
}  // namespace varnholt
