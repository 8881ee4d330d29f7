// Screenshots of the main window in each state, written to the build folder's "screenshots" for a person
// to look at, and the check that its Chinese texts are drawn with a CJK font. Under Xvfb, and under Wine in the
// Windows test program.
#include <gtest/gtest.h>

#include "test_env.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/sim/sim_qq.hpp"
#include "varnholt/rgb_image_file.hpp"
#include "window_fixture.hpp"
#include "x11_screen.hpp"

namespace varnholt {
namespace {

using platform::sim::SimCard;
using platform::sim::SimQQ;
using testing::WindowFixture;

// Copies what the screen shows of the toplevel `window` into build/screenshots/<name>.png.
void screenshot(CaptureApp& app, const std::string& window, const std::string& name) {
  TkInterp& tk = app.tk();
  tk.call({"update"});
  const int x = std::stoi(tk.call({"winfo", "rootx", window}));
  const int y = std::stoi(tk.call({"winfo", "rooty", window}));
  const int width = std::stoi(tk.call({"winfo", "width", window}));
  const int height = std::stoi(tk.call({"winfo", "height", window}));
  platform::RgbImage rgb = testing::grab_screen(tk, x, y, width, height);
  const auto folder = std::filesystem::path(VARNHOLT_BUILD_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  save_rgb_image(rgb, folder / (name + ".png"));
}

TEST(WindowScreenshots, EachStateWithChineseInACjkFont) {
  testing::PrivateXServer screen;
  WindowFixture window;
  window.install_qq();
  SimQQ first(window.sim.desktop, 4242, {100, 100, 500, 900});
  SimQQ second(window.sim.desktop, 4343, {640, 80, 1040, 880});
  for (const char* qq : {"10001", "10002", "10004", "10005", "10006"}) {
    second.results_for(qq, {.rows = {{.text = std::string("张三 ") + qq, .card = SimCard{}}}});
  }
  second.results_for("10003", {.rows = {{.text = "群 10003", .card = SimCard{.kind = "group"}}}});
  testing::GatedLookups lookups;
  auto held = std::make_shared<testing::Gate>();
  StartupPreparation::Kinds kinds = lookups.kinds_holding_listing(window.sim.platform(), held);
  CaptureApp& app = window.open(kinds);
  TkInterp& tk = app.tk();

  const TclWord log_font = TclWord::list({"Microsoft YaHei UI", 9});
  for (const TclWord& font : {TclWord("TkDefaultFont"), TclWord("TkTextFont"), log_font}) {
    const std::string family = tk.call({"font", "actual", font, "-family", "--", "中"});
    if (testing::tk_names_fallback_fonts()) {
      EXPECT_NE(family.find("WenQuanYi"), std::string::npos) << family;
    }
  }

  testing::write_bytes(window.temp / u8"号码.txt", "10001\n10002\n10003\n10004\n10005\n10006\n10001\nabc\n");
  window.dialogs->files = {path_to_utf8(window.temp / u8"号码.txt")};
  window.press(".container.input.choose");
  screenshot(app, ".", "idle");

  window.press(CaptureApp::start_button);
  ASSERT_TRUE(window.pump_until([&] { return held->waiting() == 1; }));
  screenshot(app, ".", "preparing");

  held->open();
  window.when_choice_open([&] {
    screenshot(app, CaptureApp::choice_dialog, "choosing");
    tk.call({".window_choice.list", "selection", "clear", 0, "end"});
    tk.call({".window_choice.list", "selection", "set", 1});
    tk.call({".window_choice.buttons.ok", "invoke"});
  });
  ASSERT_TRUE(window.pump_until([&] { return lookups.gate->waiting() == 1; }));
  lookups.gate->allow(3);
  ASSERT_TRUE(window.pump_until(
      [&] { return lookups.gate->passed() == 3 && window.log_text().find("10003：") != std::string::npos; }));
  screenshot(app, ".", "running");

  lookups.gate->open();
  ASSERT_TRUE(window.pump_until([&] { return window.var(CaptureApp::current_status) == "任务已完成"; }));
  screenshot(app, ".", "finished");
}

}  // namespace
}  // namespace varnholt
