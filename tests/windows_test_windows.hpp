// Real Win32 windows for the Windows backend's tests: top-level popup windows (so that their rectangles are
// exactly as asked, with no frame) of any class and title, optionally hidden, hung or with edit and button
// children, owned by one window thread of the test process. Each window paints itself in its colour and
// records the left- and right-button presses that land on it and the characters typed into it. Windows test program only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "varnholt/platform/desktop.hpp"

namespace varnholt::testing {

struct TestControl {
  // A list row is a window of class "VarnholtListItem", which the scripted UI Automation server
  // (scripted_uia.hpp) presents as a list item.
  enum Type { Edit, Button, Label, ListItem } type = Label;
  std::string text;
  platform::Rect rect;  // screen coordinates
  bool enabled = true;
  std::vector<TestControl> children;
};

struct TestWindowPlan {
  std::string title;
  std::string class_name = "VarnholtTestWindow";
  platform::Rect rect = {100, 100, 500, 400};
  bool visible = true;
  bool hung = false;  // its thread stops taking messages once the window exists
  COLORREF colour = RGB(40, 120, 200);
  std::vector<TestControl> controls;
};

class TestWindows {
 public:
  TestWindows();
  ~TestWindows();
  TestWindows(const TestWindows&) = delete;
  TestWindows& operator=(const TestWindows&) = delete;

  HWND open(const TestWindowPlan& plan);
  // The controls in the order of the plan, each one before its own children.
  std::vector<HWND> children(HWND window);
  void close(HWND window);
  void minimise(HWND window);
  // Brings the window to the front and gives the keyboard focus to `focus` (the window or one of its children).
  void activate(HWND window, HWND focus);
  // Waits until the window thread has handled every message posted to it and all input queued for it
  // before this call.
  void settle();
  // The screen points of the left-button presses on `window`, oldest first.
  std::vector<POINT> presses(HWND window);
  // The same for the right button.
  std::vector<POINT> right_presses(HWND window);
  // The characters the window itself received (WM_CHAR, keys translated), oldest first.
  std::wstring characters(HWND window);

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  void run_on_window_thread(const std::function<void()>& work);
  HWND create(const TestWindowPlan& plan);
  void create_controls(HWND parent, const platform::Rect& origin, const std::vector<TestControl>& controls,
                       std::vector<HWND>& created);
  void register_class(const std::wstring& name);

  std::thread _thread;
  DWORD _thread_id = 0;
  HWND _control = nullptr;  // the thread's message-only window, for work sent to it
  std::mutex _mutex;
  std::map<HWND, std::vector<POINT>> _presses;
  std::map<HWND, std::vector<POINT>> _right_presses;
  std::map<HWND, std::vector<HWND>> _children;
  std::map<HWND, std::wstring> _characters;
  std::vector<std::wstring> _classes;
  // Hung windows each have a thread of their own that waits for this event.
  HANDLE _release_hung = nullptr;
  std::vector<std::thread> _hung_threads;
};

}  // namespace varnholt::testing
