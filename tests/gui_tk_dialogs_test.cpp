// The toolkit's own message boxes and open-file dialog as TkDialogs opens them, answered through their
// widgets. X11 only: there Tk draws these dialogs itself (Windows shows native ones).
#include <gtest/gtest.h>

#include "varnholt/paths.hpp"
#include "window_fixture.hpp"

namespace varnholt {
namespace {

using testing::WindowFixture;

constexpr const char* BOX = ".__tk__messagebox";
constexpr const char* FILE_DIALOG = ".__tk_filedialog";

// Runs `answer` from inside the dialog's own wait once the toplevel `dialog` is on screen.
void when_shown(TkInterp& tk, const char* dialog, std::function<void()> answer) {
  const std::string command = std::string("test_answer") + dialog;
  tk.create_command(command, [&tk, dialog, command, answer = std::move(answer)](const std::vector<std::string>&) {
    if (tk.call({"winfo", "exists", dialog}) == "1" && tk.call({"winfo", "viewable", dialog}) == "1") {
      answer();
    } else {
      tk.call({"after", 10, command});
    }
    return std::string();
  });
  tk.call({"after", 10, command});
}

TEST(TkDialogs, MessageBoxesShowTitleAndTextAndReturnTheAnswer) {
  WindowFixture window;
  TkInterp& tk = window.open().tk();
  TkDialogs dialogs(tk);
  std::string seen;
  auto answer_with = [&](const char* button) {
    when_shown(tk, BOX, [&, button] {
      seen += tk.call({"wm", "title", BOX}) + "|" + tk.call({".__tk__messagebox.msg", "cget", "-text"}) + ";";
      tk.call({std::string(BOX) + "." + button, "invoke"});
    });
  };
  answer_with("ok");
  dialogs.show_error("无法开始", "路径 [exec touch X] $HOME {a}");
  answer_with("ok");
  dialogs.show_warning("没有号码", "请先选择");
  answer_with("ok");
  dialogs.show_info("无需重试", "没有失败");
  answer_with("yes");
  EXPECT_TRUE(dialogs.ask_yes_no("任务仍在运行", "是否关闭？"));
  answer_with("no");
  EXPECT_FALSE(dialogs.ask_yes_no("任务仍在运行", "是否关闭？"));
  EXPECT_EQ(seen,
            "无法开始|路径 [exec touch X] $HOME {a};没有号码|请先选择;无需重试|没有失败;任务仍在运行|是否关闭？;"
            "任务仍在运行|是否关闭？;");
  EXPECT_FALSE(std::filesystem::exists(window.temp / "X"));
}

TEST(TkDialogs, OpenFileDialogListsTheTypesAndReturnsTheChosenFile) {
  WindowFixture window;
  TkInterp& tk = window.open().tk();
  TkDialogs dialogs(tk);
  const auto list = window.temp / u8"号码 [x] {y}.txt";
  testing::write_bytes(list, "10001\n");
  std::string seen;
  when_shown(tk, FILE_DIALOG, [&] {
    const std::string menu = std::string(FILE_DIALOG) + ".contents.f2.menu.m";
    seen = tk.call({"wm", "title", FILE_DIALOG}) + "|" + tk.call({menu, "entrycget", 0, "-label"}) + "|" +
           tk.call({menu, "entrycget", 1, "-label"}) + "|" + tk.call({menu, "entrycget", 2, "-label"});
    const std::string entry = std::string(FILE_DIALOG) + ".contents.f2.ent";
    tk.call({entry, "delete", 0, "end"});
    tk.call({entry, "insert", 0, path_to_utf8(list)});
    tk.call({std::string(FILE_DIALOG) + ".contents.f2.ok", "invoke"});
  });
  const std::string chosen = dialogs.ask_open_file(
      "选择 QQ 号码文件", {{"号码文件", {"*.txt", "*.csv"}}, {"TXT", {"*.txt"}}, {"CSV", {"*.csv"}}});
  EXPECT_EQ(chosen, path_to_utf8(list));
  EXPECT_EQ(seen, "选择 QQ 号码文件|号码文件 (*.txt,*.csv)|TXT (*.txt)|CSV (*.csv)");

  when_shown(tk, FILE_DIALOG, [&] { tk.call({std::string(FILE_DIALOG) + ".contents.f2.cancel", "invoke"}); });
  EXPECT_EQ(dialogs.ask_open_file("选择 QQ.exe", {{"QQ 可执行文件", {"QQ.exe"}}, {"EXE", {"*.exe"}}}), "");
}

}  // namespace
}  // namespace varnholt
