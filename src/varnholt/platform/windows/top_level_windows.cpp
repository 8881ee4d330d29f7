#include "varnholt/platform/windows/top_level_windows.hpp"

#include <windows.h>

#include "varnholt/platform/desktop_rules.hpp"
#include "varnholt/platform/windows/dpi.hpp"
#include "varnholt/platform/windows/wide.hpp"
#include "varnholt/platform/windows/win32_error.hpp"

namespace varnholt::platform::windows {

namespace {

constexpr UINT TEXT_TIMEOUT_MS = 500;

HWND to_hwnd(std::int64_t handle) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(handle)); }

std::string class_of(HWND window) {
  wchar_t name[257];
  int length = GetClassNameW(window, name, 257);
  return length > 0 ? to_utf8(std::wstring_view(name, static_cast<size_t>(length))) : std::string();
}

class FoundWindow : public Win32Window {
 public:
  explicit FoundWindow(std::int64_t handle) : _handle(handle) {}

  std::int64_t handle() override { return _handle; }

  std::int64_t process_id() override {
    DWORD pid = 0;
    if (GetWindowThreadProcessId(to_hwnd(_handle), &pid) == 0) throw last_desktop_error("GetWindowThreadProcessId");
    return pid;
  }

  std::string text() override {
    if (!IsWindow(to_hwnd(_handle))) throw DesktopError("the window has gone");
    auto text = window_text(_handle);
    if (!text) throw DesktopError("the window does not answer");
    return *text;
  }

  Rect rectangle() override {
    ensure_dpi_awareness();
    HWND window = to_hwnd(_handle);
    RECT own{};
    if (!GetWindowRect(window, &own)) throw last_desktop_error("GetWindowRect");
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    bool minimised = IsIconic(window) && GetWindowPlacement(window, &placement);
    std::int64_t offset_x = 0;
    std::int64_t offset_y = 0;
    if (minimised && !(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
      // The restored place is in workspace coordinates: shifted by the taskbar of the monitor it returns to.
      MONITORINFO monitor{};
      monitor.cbSize = sizeof(monitor);
      if (GetMonitorInfoW(MonitorFromRect(&placement.rcNormalPosition, MONITOR_DEFAULTTONEAREST), &monitor)) {
        offset_x = monitor.rcWork.left - monitor.rcMonitor.left;
        offset_y = monitor.rcWork.top - monitor.rcMonitor.top;
      }
    }
    const RECT& normal = placement.rcNormalPosition;
    return rules::reported_window_rect(minimised, {own.left, own.top, own.right, own.bottom},
                                       {normal.left, normal.top, normal.right, normal.bottom}, offset_x, offset_y);
  }

 private:
  std::int64_t _handle;
};

BOOL CALLBACK collect(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

}  // namespace

std::optional<std::string> window_text(std::int64_t handle) {
  HWND window = to_hwnd(handle);
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, TEXT_TIMEOUT_MS, &length)) {
    return std::nullopt;
  }
  if (length == 0) return std::string();
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           TEXT_TIMEOUT_MS, &copied)) {
    return std::nullopt;
  }
  text.resize(std::min<size_t>(copied, length));
  return to_utf8(text);
}

std::vector<std::shared_ptr<Win32Window>> find_windows(const std::string& class_name, const std::string& title) {
  ensure_dpi_awareness();
  std::vector<HWND> handles;
  SetLastError(0);
  if (!EnumWindows(collect, reinterpret_cast<LPARAM>(&handles)) && GetLastError() != 0) {
    throw last_desktop_error("EnumWindows");
  }
  std::vector<std::shared_ptr<Win32Window>> found;
  for (HWND window : handles) {
    auto handle = static_cast<std::int64_t>(reinterpret_cast<INT_PTR>(window));
    rules::WindowFacts facts{.class_name = class_of(window), .visible = IsWindowVisible(window) != FALSE};
    // Only a candidate by class and visibility is asked for its text: a hung window costs time.
    if (!facts.visible || facts.class_name != class_name) continue;
    facts.text = window_text(handle);
    if (rules::window_matches(facts, class_name, title)) found.push_back(std::make_shared<FoundWindow>(handle));
  }
  return found;
}

void post_close_message(std::int64_t handle) {
  if (handle == 0) throw DesktopError("no window to close (handle 0)");
  if (!PostMessageW(to_hwnd(handle), WM_CLOSE, 0, 0)) throw last_desktop_error("PostMessage(WM_CLOSE)");
}

}  // namespace varnholt::platform::windows
