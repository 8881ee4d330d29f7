#include "windows_test_windows.hpp"

#include <stdexcept>

#include "scripted_uia.hpp"

#include "varnholt/platform/windows/wide.hpp"

namespace varnholt::testing {

namespace {

constexpr UINT RUN_WORK = WM_APP + 1;
constexpr UINT SETTLE = WM_APP + 2;

TestWindows* owner_of(HWND window) {
  return reinterpret_cast<TestWindows*>(GetPropW(GetAncestor(window, GA_ROOT), L"VarnholtTestWindows"));
}

// QQ's search box selects all on Ctrl+A, which the system's edit control does not everywhere (Wine's does
// not): the test's edits do it themselves.
LRESULT CALLBACK edit_procedure(HWND edit, UINT message, WPARAM w, LPARAM l) {
  auto original = reinterpret_cast<WNDPROC>(GetPropW(edit, L"VarnholtEditProcedure"));
  if (message == focus_message()) {
    SetFocus(edit);
    return 0;
  }
  if (message == WM_CHAR && w == 0x01) {
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return 0;
  }
  return CallWindowProcW(original, edit, message, w, l);
}

}  // namespace

TestWindows::TestWindows() {
  _release_hung = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  _thread = std::thread([this, ready] {
    register_class(L"VarnholtTestControl");
    _control = CreateWindowExW(0, L"VarnholtTestControl", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    _thread_id = GetCurrentThreadId();
    SetEvent(ready);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  });
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
}

TestWindows::~TestWindows() {
  SetEvent(_release_hung);
  for (std::thread& thread : _hung_threads) thread.join();
  run_on_window_thread([this] {
    std::vector<HWND> windows;
    for (auto& [window, ignored] : _children) windows.push_back(window);
    for (HWND window : windows) {
      if (IsWindow(window)) DestroyWindow(window);
    }
    DestroyWindow(_control);
    PostQuitMessage(0);
  });
  _thread.join();
  CloseHandle(_release_hung);
}

void TestWindows::register_class(const std::wstring& name) {
  {
    std::lock_guard lock(_mutex);
    for (const std::wstring& known : _classes) {
      if (known == name) return;
    }
    _classes.push_back(name);
  }
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = name.c_str();
  RegisterClassExW(&window_class);
}

LRESULT CALLBACK TestWindows::window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case RUN_WORK:
      (*reinterpret_cast<const std::function<void()>*>(l))();
      return 0;
    case SETTLE:
      // Input comes after posted messages: a timer, which comes after both, tells when the input has gone
      // too. The timer's id is the event to set.
      SetTimer(window, static_cast<UINT_PTR>(l), USER_TIMER_MINIMUM, nullptr);
      return 0;
    case WM_TIMER:
      if (HIWORD(GetQueueStatus(QS_INPUT)) == 0) {
        KillTimer(window, w);
        SetEvent(reinterpret_cast<HANDLE>(w));
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (TestWindows* owner = owner_of(window)) {
        POINT point{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
        ClientToScreen(window, &point);
        std::lock_guard lock(owner->_mutex);
        (message == WM_LBUTTONDOWN ? owner->_presses : owner->_right_presses)[window].push_back(point);
      }
      return 0;
    case WM_CHAR:
      if (TestWindows* owner = owner_of(window)) {
        std::lock_guard lock(owner->_mutex);
        owner->_characters[window].push_back(static_cast<wchar_t>(w));
      }
      return 0;
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(window, &client);
      HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(window, GWLP_USERDATA)));
      FillRect(reinterpret_cast<HDC>(w), &client, brush);
      DeleteObject(brush);
      return 1;
    }
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

void TestWindows::run_on_window_thread(const std::function<void()>& work) {
  SendMessageW(_control, RUN_WORK, 0, reinterpret_cast<LPARAM>(&work));
}

HWND TestWindows::create(const TestWindowPlan& plan) {
  std::wstring class_name = platform::windows::to_wide(plan.class_name);
  register_class(class_name);
  const platform::Rect& r = plan.rect;
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, class_name.c_str(), platform::windows::to_wide(plan.title).c_str(),
                                WS_POPUP | WS_CLIPCHILDREN, static_cast<int>(r.left),
                                static_cast<int>(r.top), static_cast<int>(r.width()), static_cast<int>(r.height()),
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return nullptr;
  SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(plan.colour));
  SetPropW(window, L"VarnholtTestWindows", this);
  std::vector<HWND> children;
  create_controls(window, r, plan.controls, children);
  // Shown only now, so that the first paint already has the window's colour.
  if (plan.visible) ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  std::lock_guard lock(_mutex);
  _children[window] = children;
  return window;
}

void TestWindows::create_controls(HWND parent, const platform::Rect& origin, const std::vector<TestControl>& controls,
                                  std::vector<HWND>& created) {
  for (const TestControl& control : controls) {
    if (control.type == TestControl::ListItem) register_class(L"VarnholtListItem");
    const wchar_t* kind = control.type == TestControl::Edit       ? L"EDIT"
                          : control.type == TestControl::Button   ? L"BUTTON"
                          : control.type == TestControl::ListItem ? L"VarnholtListItem"
                                                                  : L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE | (control.type == TestControl::Edit ? WS_BORDER | ES_AUTOHSCROLL : 0);
    HWND child = CreateWindowExW(0, kind, platform::windows::to_wide(control.text).c_str(), style,
                                 static_cast<int>(control.rect.left - origin.left),
                                 static_cast<int>(control.rect.top - origin.top), static_cast<int>(control.rect.width()),
                                 static_cast<int>(control.rect.height()), parent, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
    if (control.type == TestControl::Edit) {
      SetPropW(child, L"VarnholtEditProcedure", reinterpret_cast<HANDLE>(GetWindowLongPtrW(child, GWLP_WNDPROC)));
      SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_procedure));
    }
    EnableWindow(child, control.enabled);
    created.push_back(child);
    create_controls(child, control.rect, control.children, created);
  }
}

HWND TestWindows::open(const TestWindowPlan& plan) {
  HWND window = nullptr;
  if (!plan.hung) {
    run_on_window_thread([&] { window = create(plan); });
  } else {
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    _hung_threads.emplace_back([this, plan, created, &window] {
      HWND own = create(plan);
      window = own;
      SetEvent(created);
      // Takes no message from here on, until the test is over.
      WaitForSingleObject(_release_hung, INFINITE);
      DestroyWindow(own);
    });
    WaitForSingleObject(created, INFINITE);
    CloseHandle(created);
  }
  if (window == nullptr) throw std::runtime_error("CreateWindowEx failed for a test window");
  return window;
}

std::vector<HWND> TestWindows::children(HWND window) {
  std::lock_guard lock(_mutex);
  return _children[window];
}

void TestWindows::close(HWND window) {
  run_on_window_thread([window] { DestroyWindow(window); });
}

void TestWindows::minimise(HWND window) {
  run_on_window_thread([window] { ShowWindow(window, SW_MINIMIZE); });
}

void TestWindows::activate(HWND window, HWND focus) {
  run_on_window_thread([window, focus] {
    SetForegroundWindow(window);
    SetActiveWindow(window);
    SetFocus(focus);
  });
}

void TestWindows::settle() {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  PostMessageW(_control, SETTLE, 0, reinterpret_cast<LPARAM>(done));
  WaitForSingleObject(done, 5000);
  CloseHandle(done);
}

std::wstring TestWindows::characters(HWND window) {
  std::lock_guard lock(_mutex);
  return _characters[window];
}

std::vector<POINT> TestWindows::presses(HWND window) {
  std::lock_guard lock(_mutex);
  return _presses[window];
}

std::vector<POINT> TestWindows::right_presses(HWND window) {
  std::lock_guard lock(_mutex);
  return _right_presses[window];
}

}  // namespace varnholt::testing
