#include "varnholt/platform/windows/input.hpp"

#include <windows.h>

#include <vector>

#include "varnholt/platform/desktop.hpp"
#include "varnholt/platform/desktop_rules.hpp"
#include "varnholt/platform/windows/dpi.hpp"
#include "varnholt/platform/windows/wide.hpp"
#include "varnholt/platform/windows/win32_error.hpp"

namespace varnholt::platform::windows {

namespace {

void send(std::vector<INPUT>& events, const char* what) {
  UINT sent = SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
  if (sent != events.size()) {
    throw DesktopError(std::string(what) + ": the system took " + std::to_string(sent) + " of " +
                       std::to_string(events.size()) + " input events (input is blocked)");
  }
}

INPUT mouse_event(DWORD flags, std::int64_t x = 0, std::int64_t y = 0) {
  INPUT event{};
  event.type = INPUT_MOUSE;
  event.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    event.mi.dx = rules::absolute_input_coordinate(x, GetSystemMetrics(SM_XVIRTUALSCREEN),
                                                   GetSystemMetrics(SM_CXVIRTUALSCREEN));
    event.mi.dy = rules::absolute_input_coordinate(y, GetSystemMetrics(SM_YVIRTUALSCREEN),
                                                   GetSystemMetrics(SM_CYVIRTUALSCREEN));
  }
  return event;
}

INPUT key_event(WORD virtual_key, WORD scan, DWORD flags) {
  INPUT event{};
  event.type = INPUT_KEYBOARD;
  event.ki.wVk = virtual_key;
  event.ki.wScan = scan;
  event.ki.dwFlags = flags;
  return event;
}

void move_to(std::int64_t x, std::int64_t y, std::vector<INPUT>& events) {
  ensure_dpi_awareness();
  if (!SetCursorPos(static_cast<int>(x), static_cast<int>(y))) throw last_desktop_error("SetCursorPos");
  events.push_back(mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK, x, y));
}

}  // namespace

void send_pointer_move(std::int64_t x, std::int64_t y) {
  std::vector<INPUT> events;
  move_to(x, y, events);
  send(events, "pointer move");
}

void wait_for_idle_pointer(Clock& clock) {
  double waited = 0.0;
  while (true) {
    LASTINPUTINFO last{};
    last.cbSize = sizeof(last);
    if (!GetLastInputInfo(&last)) return;
    double wait = rules::click_idle_wait_s(GetTickCount() - last.dwTime, GetDoubleClickTime(), waited);
    if (wait <= 0.0) return;
    clock.sleep(wait);
    waited += wait;
  }
}

void send_left_clicks(std::int64_t x, std::int64_t y, int count) {
  // The button flags name physical buttons: with the buttons swapped for a left hand the physical right one
  // is the primary button that windows see as a left click.
  const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  const DWORD down = swapped ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  const DWORD up = swapped ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  std::vector<INPUT> events;
  move_to(x, y, events);
  for (int i = 0; i < count; ++i) {
    events.push_back(mouse_event(down));
    events.push_back(mouse_event(up));
  }
  send(events, "click");
}

void send_select_all_delete(Clock& clock, double pause_s) {
  std::vector<INPUT> select_all = {key_event(VK_CONTROL, 0, 0), key_event('A', 0, 0),
                                   key_event('A', 0, KEYEVENTF_KEYUP), key_event(VK_CONTROL, 0, KEYEVENTF_KEYUP)};
  send(select_all, "Ctrl+A");
  clock.sleep(pause_s);
  std::vector<INPUT> backspace = {key_event(VK_BACK, 0, 0), key_event(VK_BACK, 0, KEYEVENTF_KEYUP)};
  send(backspace, "Backspace");
  clock.sleep(pause_s);
}

void send_unicode_text(const std::string& text, Clock& clock, double pause_s) {
  std::wstring units = to_wide(text);
  for (size_t i = 0; i < units.size(); ++i) {
    std::vector<INPUT> events;
    // A character outside the basic plane is its two surrogates, pressed in order.
    size_t count = (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size()) ? 2 : 1;
    for (size_t k = 0; k < count; ++k) events.push_back(key_event(0, units[i + k], KEYEVENTF_UNICODE));
    for (size_t k = 0; k < count; ++k) events.push_back(key_event(0, units[i + k], KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    send(events, "text input");
    i += count - 1;
    clock.sleep(pause_s);
  }
}

}  // namespace varnholt::platform::windows
