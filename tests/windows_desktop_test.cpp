// The Win32 side of the Windows backend against real windows: the window search across processes and window
// states, synthetic input landing on a window, Unicode typing into an edit, screen copies, the process start
// and how the backend answers where UI Automation is missing. Windows test program only.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "test_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/process.hpp"
#include "varnholt/platform/shell.hpp"
#include "varnholt/platform/windows/input.hpp"
#include "varnholt/platform/windows/screen_copy.hpp"
#include "varnholt/platform/windows/top_level_windows.hpp"
#include "varnholt/platform/windows/wide.hpp"
#include "varnholt/platform/windows/windows_desktop.hpp"
#include "windows_test_windows.hpp"

namespace varnholt::platform::windows {
namespace {

using testing::TestControl;
using testing::TestWindowPlan;
using testing::TestWindows;

std::int64_t to_handle(HWND window) { return static_cast<std::int64_t>(reinterpret_cast<INT_PTR>(window)); }

// Polls `done` for up to `limit_s` seconds of real time: the system delivers input and paints on its own.
template <class Condition>
bool eventually(Condition done, double limit_s = 5.0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string edit_text(HWND edit) {
  wchar_t buffer[512];
  int length = GetWindowTextW(edit, buffer, 512);
  return to_utf8(std::wstring_view(buffer, static_cast<size_t>(length)));
}

std::vector<std::int64_t> handles(const std::vector<std::shared_ptr<Win32Window>>& windows) {
  std::vector<std::int64_t> found;
  for (const auto& window : windows) found.push_back(window->handle());
  return found;
}

// Runs the helper program with arguments and ends it when the scope ends.
class HelperProcess {
 public:
  explicit HelperProcess(const std::wstring& arguments) {
    std::wstring command = L"\"" + std::filesystem::path(VARNHOLT_TEST_HELPER_PATH).wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &_process)) {
      throw std::runtime_error("cannot start the test helper");
    }
  }
  ~HelperProcess() {
    TerminateProcess(_process.hProcess, 0);
    WaitForSingleObject(_process.hProcess, 5000);
    CloseHandle(_process.hThread);
    CloseHandle(_process.hProcess);
  }
  std::int64_t pid() const { return _process.dwProcessId; }

 private:
  PROCESS_INFORMATION _process{};
};

TEST(Win32WindowSearch, FindsQQWindowsInEveryStateThatCountsAndOfAnyProcess) {
  TestWindows windows;
  HWND plain = windows.open({.title = "QQ", .class_name = "TXGuiFoundation", .rect = {50, 60, 370, 700}});
  HWND minimised = windows.open({.title = "QQ", .class_name = "TXGuiFoundation", .rect = {400, 80, 720, 720}});
  HWND small = windows.open({.title = "QQ", .class_name = "TXGuiFoundation", .rect = {10, 10, 30, 25}});
  HWND hidden = windows.open({.title = "QQ", .class_name = "TXGuiFoundation", .visible = false});
  HWND hung = windows.open({.title = "QQ", .class_name = "TXGuiFoundation", .hung = true});
  windows.minimise(minimised);
  HelperProcess other(L"window TXGuiFoundation QQ");
  std::vector<std::shared_ptr<Win32Window>> found;
  ASSERT_TRUE(eventually([&] {
    found = find_windows("TXGuiFoundation", "QQ");
    return found.size() == 4;
  })) << found.size() << " windows found";

  auto ids = handles(found);
  for (HWND ours : {plain, minimised, small}) EXPECT_NE(std::find(ids.begin(), ids.end(), to_handle(ours)), ids.end());
  for (HWND not_listed : {hidden, hung}) EXPECT_EQ(std::find(ids.begin(), ids.end(), to_handle(not_listed)), ids.end());
  for (const auto& window : found) {
    if (window->handle() == to_handle(plain)) {
      EXPECT_EQ(window->rectangle(), (Rect{50, 60, 370, 700}));
      EXPECT_EQ(window->process_id(), GetCurrentProcessId());
    } else if (window->handle() == to_handle(minimised)) {
      // The parked icon's rectangle would fail the size test of a logged-in client: the restored one counts.
      EXPECT_TRUE(IsIconic(minimised));
      EXPECT_EQ(window->rectangle(), (Rect{400, 80, 720, 720}));
    } else if (window->handle() == to_handle(small)) {
      EXPECT_EQ(window->rectangle(), (Rect{10, 10, 30, 25}));
    } else {
      EXPECT_EQ(window->process_id(), other.pid());
      EXPECT_EQ(window->text(), "QQ");
    }
  }
  // The hung window has no text to give; asking it gives up instead of waiting.
  EXPECT_EQ(window_text(to_handle(hung)), std::nullopt);
  EXPECT_EQ(window_text(to_handle(plain)), "QQ");
}

TEST(Win32WindowSearch, ChineseTitlesAndClassesMatchExactly) {
  TestWindows windows;
  HWND card = windows.open({.title = "资料卡 · 张三", .class_name = "TXGuiFoundation"});
  windows.open({.title = "资料卡", .class_name = "TXGuiFoundation"});
  windows.open({.title = "资料卡 · 张三", .class_name = "窗口类"});
  auto found = find_windows("TXGuiFoundation", "资料卡 · 张三");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->handle(), to_handle(card));
  EXPECT_EQ(found[0]->text(), "资料卡 · 张三");
  EXPECT_EQ(find_windows("窗口类", "资料卡 · 张三").size(), 1u);
  windows.close(card);
  EXPECT_ANY_THROW(found[0]->text());
  EXPECT_ANY_THROW(found[0]->process_id());
}

TEST(Win32Input, PointerMovesAndClicksLandOnTheWindowUnderThem) {
  TestWindows windows;
  HWND target = windows.open({.title = "click target", .rect = {200, 150, 420, 330}});
  windows.activate(target, target);
  windows.settle();
  send_pointer_move(260, 170);
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 260);
  EXPECT_EQ(cursor.y, 170);

  send_left_clicks(300, 240, 1);
  ASSERT_TRUE(eventually([&] { return windows.presses(target).size() == 1; }));
  EXPECT_EQ(windows.presses(target)[0].x, 300);
  EXPECT_EQ(windows.presses(target)[0].y, 240);
  send_left_clicks(301, 241, 2);
  ASSERT_TRUE(eventually([&] { return windows.presses(target).size() >= 2; }));
  EXPECT_EQ(windows.presses(target)[1].x, 301);
}

// Restores the user's button setting however the test ends.
class ButtonSwap {
 public:
  explicit ButtonSwap(bool swapped) : _before(SwapMouseButton(swapped) != FALSE) {}
  ~ButtonSwap() { SwapMouseButton(_before); }

 private:
  bool _before;
};

// Which button's message a click brings to `target`: "left", "right" or "none".
std::string arriving_button(TestWindows& windows, HWND target, const std::function<void()>& click) {
  const std::size_t left = windows.presses(target).size();
  const std::size_t right = windows.right_presses(target).size();
  click();
  eventually([&] { return windows.presses(target).size() > left || windows.right_presses(target).size() > right; });
  windows.settle();
  if (windows.presses(target).size() > left) return "left";
  return windows.right_presses(target).size() > right ? "right" : "none";
}

void physical_left_click(std::int64_t x, std::int64_t y) {
  send_pointer_move(x, y);
  INPUT events[2] = {};
  events[0].type = events[1].type = INPUT_MOUSE;
  events[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  events[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, events, sizeof(INPUT));
}

// The button flags of SendInput name physical buttons, and Windows swaps them for a left-handed user like a
// real mouse's: a click must then send the other physical button, which arrives as the primary (left) one.
// Wine 8 does not swap injected buttons, so there the other physical button arrives as itself: the test
// compares with what a physical left click brings on the system at hand.
TEST(Win32Input, ClicksSendThePrimaryButtonWithTheButtonsSwappedOrNot) {
  TestWindows windows;
  HWND target = windows.open({.title = "click target", .rect = {200, 150, 420, 330}});
  windows.activate(target, target);
  windows.settle();
  for (bool swapped : {true, false}) {
    SCOPED_TRACE(swapped ? "buttons swapped" : "buttons as shipped");
    ButtonSwap swap(swapped);
    ASSERT_EQ(GetSystemMetrics(SM_SWAPBUTTON) != 0, swapped);
    const std::string physical_left = arriving_button(windows, target, [] { physical_left_click(240, 190); });
    ASSERT_NE(physical_left, "none");
    const std::string other = physical_left == "left" ? "right" : "left";
    const std::string click = arriving_button(windows, target, [] { send_left_clicks(250, 200, 1); });
    EXPECT_EQ(click, swapped ? other : physical_left);
    // Where the system swaps injected buttons (Windows), that is the left button QQ's rows answer to.
    if (physical_left == "right") {
      EXPECT_EQ(click, "left");
    }
  }
  EXPECT_EQ(windows.presses(target).back().x, 250);
}

TEST(Win32Input, UnicodeTextReachesTheFocusedEdit) {
  TestWindows windows;
  HWND window = windows.open({.title = "typing",
                              .rect = {100, 100, 500, 200},
                              .controls = {{.type = TestControl::Edit, .rect = {110, 120, 490, 150}}}});
  HWND edit = windows.children(window).at(0);
  windows.activate(window, edit);
  windows.settle();
  VirtualClock clock;
  const std::string text = "QQ 号码 12345 \xF0\x9F\x98\x80";
  send_unicode_text(text, clock, 0.01);
  EXPECT_TRUE(eventually([&] { return edit_text(edit) == text; })) << edit_text(edit);
  // One pause after each character; the emoji's two halves are one character.
  EXPECT_NEAR(clock.monotonic(), 0.01 * 13, 1e-9);
}

TEST(Win32Input, TheClearingKeysArriveAsCtrlAThenBackspace) {
  TestWindows windows;
  HWND window = windows.open({.title = "keys", .rect = {100, 100, 300, 200}});
  windows.activate(window, window);
  windows.settle();
  VirtualClock clock;
  send_select_all_delete(clock, 0.01);
  // Ctrl held while A goes down translates to the character 0x01.
  EXPECT_TRUE(eventually([&] { return windows.characters(window) == L"\x01\x08"; }));
  EXPECT_NEAR(clock.monotonic(), 0.02, 1e-9);
}

TEST(Win32ScreenCopy, CopiesTheRectangleWithThePixelsOnScreen) {
  TestWindows windows;
  windows.open({.title = "colour", .rect = {300, 200, 380, 260}, .colour = RGB(200, 30, 60)});
  windows.settle();
  RgbImage copy;
  ASSERT_TRUE(eventually([&] {
    copy = copy_screen({310, 210, 350, 235});
    return copy.pixels.size() == 40u * 25u * 3u && copy.pixels[0] == 200;
  })) << (copy.pixels.empty() ? std::string("no pixels")
                              : std::to_string(copy.pixels[0]) + "," + std::to_string(copy.pixels[1]) + "," +
                                    std::to_string(copy.pixels[2]));
  EXPECT_EQ(copy.width, 40);
  EXPECT_EQ(copy.height, 25);
  size_t last = copy.pixels.size() - 3;
  EXPECT_EQ((std::vector<int>{copy.pixels[last], copy.pixels[last + 1], copy.pixels[last + 2]}),
            (std::vector<int>{200, 30, 60}));
  EXPECT_THROW(copy_screen({0, 0, 0, 10}), DesktopError);
}

TEST(WindowsProcesses, StartsAProgramWhosePathHasBlanksAndChineseInItsFolder) {
  testing::TempDir temp;
  std::filesystem::path program = temp / path_from_utf8("带 空格 的目录") / path_from_utf8("QQ 助手.exe");
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::copy_file(VARNHOLT_TEST_HELPER_PATH, program);
  std::filesystem::path work = temp / path_from_utf8("工作 目录");
  std::filesystem::create_directories(work);

  std::int64_t pid = system_processes().start(program, work);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);
  // Its working folder is the one given, and it had no argument beyond its own path.
  EXPECT_EQ(testing::read_bytes(work / "started.txt"),
            to_utf8(std::wstring(L"") + std::filesystem::canonical(work).wstring()) + "|1");
}

TEST(WindowsProcesses, FailsWithTheOSErrorWhenNothingCanStart) {
  testing::TempDir temp;
  EXPECT_THROW(system_processes().start(temp / "missing.exe", temp.path()), FileNotFoundError);
  testing::write_bytes(temp / "QQ.exe", "not a program");
  EXPECT_THROW(system_processes().start(temp / "QQ.exe", temp.path()), OSError);
}

// Win32 codes read as the system words them, with their number and without the message's final full stop;
// a code the system has no message for reads by its number in hex; errno codes keep theirs.
TEST(WindowsErrorTexts, Win32CodesCarryTheSystemsMessageAndErrnoCodesStayAsTheyWere) {
  testing::TempDir temp;
  testing::write_bytes(temp / "QQ.exe", "not a program");
  struct Case {
    std::string name;
    std::function<void()> fail;
    std::string kind;
    std::string head;   // the message begins with it
    std::string words;  // what follows up to the path; empty: the system's own text, whatever the language
    std::filesystem::path path;
  };
  // An application's code (bit 29): the system has a message for none of them, on Windows as under Wine.
  constexpr DWORD APPLICATION_CODE = 0x2000ABCD;
  const std::vector<Case> cases = {
      {"a QQ.exe that is no program", [&] { system_processes().start(temp / "QQ.exe", temp.path()); }, "OSError",
       "[WinError 193] ", "", temp / "QQ.exe"},
      {"a program that is not there", [&] { system_processes().start(temp / "missing.exe", temp.path()); },
       "FileNotFoundError", "[WinError 2] ", "", temp / "missing.exe"},
      {"a Win32 refusal", [&] { throw_os_error({ERROR_ACCESS_DENIED, std::system_category()}, temp / "a.csv"); },
       "PermissionError", "[WinError 5] ", "", temp / "a.csv"},
      {"a code without a message",
       [&] { throw_os_error({static_cast<int>(APPLICATION_CODE), std::system_category()}, temp / "a.csv"); },
       "OSError", "[WinError 536914893] ", "Windows Error 0x2000abcd", temp / "a.csv"},
      {"an errno code", [&] { throw_os_error(std::make_error_code(std::errc::permission_denied), temp / "a.csv"); },
       "PermissionError", "[Errno 13] ", "Permission denied", temp / "a.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    try {
      c.fail();
      ADD_FAILURE() << "no error";
      continue;
    } catch (const std::exception& error) {
      text = error_text(error);
    }
    const std::string head = c.kind + ": " + c.head;
    const std::string tail = ": '" + path_to_utf8(c.path) + "'";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    ASSERT_GE(text.size(), head.size() + tail.size()) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    const std::string words = text.substr(head.size(), text.size() - head.size() - tail.size());
    if (c.words.empty()) {
      ASSERT_FALSE(words.empty()) << text;
      EXPECT_EQ(words.find("Unknown error"), std::string::npos) << text;
      EXPECT_EQ(words.find("Windows Error"), std::string::npos) << text;
      EXPECT_NE(words.back(), '.') << text;
      EXPECT_GT(static_cast<unsigned char>(words.back()), ' ') << text;
    } else {
      EXPECT_EQ(words, c.words);
    }
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
}

TEST(WindowsShell, AMissingTargetIsAFileNotFoundError) {
  testing::TempDir temp;
  EXPECT_THROW(system_shell().open(temp / "missing.xlsx"), FileNotFoundError);
}

TEST(WindowsDesktop, WithoutUIAutomationElementsFailAsDesktopErrorsAndWin32StillWorks) {
  if (ui_automation_problem().empty()) GTEST_SKIP() << "UI Automation is available here";
  std::cout << "UI Automation: " << ui_automation_problem() << "\n";
  TestWindows windows;
  HWND window = windows.open({.title = "QQ", .class_name = "TXGuiFoundation"});
  VirtualClock clock;
  auto desktop = make_windows_desktop(clock);
  EXPECT_TRUE(desktop->top_level_windows().empty());
  EXPECT_THROW(desktop->element_from_handle(to_handle(window)), DesktopError);
  EXPECT_THROW(desktop->exists(to_handle(window), 1.0), DesktopError);
  EXPECT_FALSE(desktop->find_top_level_windows("TXGuiFoundation", "QQ").empty());
  try {
    desktop->element_from_handle(to_handle(window));
  } catch (const DesktopError& error) {
    EXPECT_NE(std::string(error.what()).find("UI Automation is not available"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace varnholt::platform::windows
