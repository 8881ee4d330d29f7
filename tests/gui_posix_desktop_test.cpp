// The window on this system's own (non-Windows) desktop, where no QQ can be driven.
#include <gtest/gtest.h>

#include "varnholt/paths.hpp"
#include "window_fixture.hpp"

namespace varnholt {
namespace {

using testing::WindowFixture;

constexpr const char* CHOOSE_QQ = ".container.qq.choose";
constexpr const char* CHOOSE_INPUT = ".container.input.choose";

// The README's promise: on Linux the window opens without QQ, and a start says plainly that it needs Windows.
TEST(Start, OnThisSystemsOwnDesktopAStartSaysItNeedsWindows) {
  WindowFixture window;
  window.open({}, platform::real_platform());
  window.dialogs->files = {"/opt/QQ/QQ.exe"};
  window.press(CHOOSE_QQ);
  testing::write_bytes(window.temp / "list.txt", "10001\n");
  window.dialogs->files = {path_to_utf8(window.temp / "list.txt")};
  window.press(CHOOSE_INPUT);
  window.dialogs->log.clear();
  window.press(CaptureApp::start_button);
  ASSERT_TRUE(window.pump_until([&] { return !window.dialogs->log.empty(); }));
  EXPECT_EQ(window.dialogs->log[0].rfind("error(无法开始|RuntimeError: QQ 自动化需要 Windows：", 0), 0u)
      << window.dialogs->log[0];
  EXPECT_EQ(window.var(CaptureApp::current_status), "启动准备失败");
}

}  // namespace
}  // namespace varnholt
