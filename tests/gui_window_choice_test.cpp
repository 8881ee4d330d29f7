// The window-choice dialog, driven through its real Tk widgets, and the handling of "startup_windows".
#include <gtest/gtest.h>

#include "window_fixture.hpp"

namespace varnholt {
namespace {

using testing::window_info;
using testing::WindowFixture;

std::vector<QQWindowInfo> candidates(int count) {
  std::vector<QQWindowInfo> windows;
  for (int i = 1; i <= count; ++i) windows.push_back(window_info(1000 + i, 500 + i, 10 * i, 20 * i));
  return windows;
}

std::string dialog(WindowFixture& window, std::initializer_list<TclWord> words) {
  std::vector<TclWord> all(words);
  return window.app().tk().call(all);
}

TEST(WindowChoice, OneCandidateIsTakenWithoutADialog) {
  WindowFixture window;
  CaptureApp& app = window.open();
  auto only = candidates(1);
  EXPECT_EQ(CaptureAppProbe::select_window(app, only), only[0]);
  EXPECT_EQ(app.tk().call({"winfo", "children", "."}).find("window_choice"), std::string::npos);
}

TEST(WindowChoice, TwoCandidatesShowAModalListWithTheFirstSelected) {
  WindowFixture window;
  CaptureApp& app = window.open();
  std::string seen;
  window.when_choice_open([&] {
    const char* d = CaptureApp::choice_dialog;
    seen = dialog(window, {"wm", "title", d}) + "|" + dialog(window, {"wm", "transient", d}) + "|" +
           dialog(window, {"wm", "resizable", d}) + "|" + dialog(window, {".window_choice.prompt", "cget", "-text"}) +
           "|" + dialog(window, {".window_choice.list", "get", 0, "end"}) + "|" +
           dialog(window, {".window_choice.list", "curselection"}) + "|" +
           dialog(window, {".window_choice.list", "cget", "-height"}) + "|" +
           dialog(window, {".window_choice.list", "cget", "-width"}) + "|" +
           dialog(window, {".window_choice.buttons.ok", "cget", "-text"}) +
           dialog(window, {".window_choice.buttons.cancel", "cget", "-text"}) + "|" +
           dialog(window, {"grab", "current"});
    dialog(window, {".window_choice.list", "selection", "clear", 0, "end"});
    dialog(window, {".window_choice.list", "selection", "set", 1});
    dialog(window, {".window_choice.buttons.ok", "invoke"});
  });
  auto two = candidates(2);
  EXPECT_EQ(CaptureAppProbe::select_window(app, two), two[1]);
  EXPECT_EQ(seen,
            "选择本次使用的 QQ 窗口|.|0 0|检测到多个 QQ 窗口，请选择一个：|"
            "{QQ 窗口（PID 1001，位置 10,20）} {QQ 窗口（PID 1002，位置 20,40）}|0|2|62|确定取消|.window_choice");
  EXPECT_EQ(app.tk().call({"winfo", "exists", CaptureApp::choice_dialog}), "0");
}

// Text selected elsewhere on the desktop takes the X selection; the chosen line must stay chosen.
TEST(WindowChoice, TheChoiceSurvivesATextSelectionElsewhere) {
  WindowFixture window;
  CaptureApp& app = window.open();
  window.when_choice_open([&] {
    app.tk().call({".window_choice.list", "selection", "clear", 0, "end"});
    app.tk().call({".window_choice.list", "selection", "set", 1});
    app.tk().call({"selection", "own", ".container.input.path"});
    app.tk().call({".window_choice.buttons.ok", "invoke"});
  });
  auto two = candidates(2);
  EXPECT_EQ(CaptureAppProbe::select_window(app, two), two[1]);
}

TEST(WindowChoice, NineCandidatesShowEightLines) {
  WindowFixture window;
  CaptureApp& app = window.open();
  std::string seen;
  window.when_choice_open([&] {
    seen = dialog(window, {".window_choice.list", "cget", "-height"}) + "/" +
           dialog(window, {".window_choice.list", "size"});
    dialog(window, {".window_choice.buttons.ok", "invoke"});
  });
  auto nine = candidates(9);
  EXPECT_EQ(CaptureAppProbe::select_window(app, nine), nine[0]);
  EXPECT_EQ(seen, "8/9");
}

TEST(WindowChoice, CancelCloseAndOkWithoutSelectionChooseNothing) {
  using Way = std::function<void(TkInterp&)>;
  const std::vector<std::pair<std::string, Way>> ways = {
      {"取消",
       [](TkInterp& tk) {
         tk.call({".window_choice.buttons.cancel", "invoke"});
       }},
      {"close",
       [](TkInterp& tk) {
         tk.call({"eval", tk.call({"wm", "protocol", CaptureApp::choice_dialog, "WM_DELETE_WINDOW"})});
       }},
      {"确定 unselected",
       [](TkInterp& tk) {
         tk.call({".window_choice.list", "selection", "clear", 0, "end"});
         tk.call({".window_choice.buttons.ok", "invoke"});
       }},
  };
  for (const auto& [name, way] : ways) {
    WindowFixture window;
    CaptureApp& app = window.open();
    window.when_choice_open([&] { way(app.tk()); });
    EXPECT_EQ(CaptureAppProbe::select_window(app, candidates(2)), std::nullopt) << name;
  }
}

TEST(WindowChoice, NoChoiceEndsThePreparationWithoutALogLine) {
  WindowFixture window;
  CaptureApp& app = window.open();
  app.startup_generation = 2;
  CaptureAppProbe::set_preparing(app, true);
  window.when_choice_open([&] { app.tk().call({".window_choice.buttons.cancel", "invoke"}); });
  auto request = std::make_shared<const StartupRequest>(StartupRequest{.generation = 2, .numbers = {"10001"}});
  CaptureAppProbe::handle(
      app, {"startup_windows", std::make_shared<const StartupWindows>(StartupWindows{2, request, candidates(2)})});
  EXPECT_EQ(window.var(CaptureApp::current_status), "已取消启动");
  EXPECT_EQ(window.state(CaptureApp::start_button), "normal");
  EXPECT_EQ(window.log_text(), "");
  EXPECT_FALSE(app.preparation);
}

TEST(WindowChoice, AChoiceStartsASecondPreparationBoundToTheWindow) {
  WindowFixture window;
  CaptureApp& app = window.open();
  app.startup_generation = 2;
  CaptureAppProbe::set_preparing(app, true);
  window.when_choice_open([&] {
    app.tk().call({".window_choice.list", "selection", "clear", 0, "end"});
    app.tk().call({".window_choice.list", "selection", "set", 2});
    app.tk().call({".window_choice.buttons.ok", "invoke"});
  });
  auto request = std::make_shared<const StartupRequest>(StartupRequest{
      .generation = 2, .numbers = {"10001"}, .index_by_qq = {{"10001", 1}}, .log_message = "开始新批次"});
  CaptureAppProbe::handle(
      app, {"startup_windows", std::make_shared<const StartupWindows>(StartupWindows{2, request, candidates(3)})});
  EXPECT_EQ(window.var(CaptureApp::current_status), "正在初始化截图和图标识别组件…");
  ASSERT_TRUE(app.preparation);
  EXPECT_EQ(app.preparation->request->window_handle, 503);
  EXPECT_EQ(app.preparation->request->generation, 2);
  EXPECT_EQ(app.preparation->request->numbers, request->numbers);
  EXPECT_EQ(app.startup_generation, 2);
  EXPECT_EQ(window.log_text(), "");
  EXPECT_EQ(window.buttons(),
            "start=disabled pause=disabled:暂停 stop=disabled retry=disabled folder=disabled xlsx=disabled");
}

}  // namespace
}  // namespace varnholt
