// The desktop contract (desktop_contract.hpp) on the real Windows desktop, against windows this test opens:
// once through the scripted UI Automation server (scripted_uia.hpp), which stands in for the system's, and
// once through the system's own. Where the system has none (Wine), the second run's element cases skip and
// say why.
#include <windows.h>

#include "desktop_contract.hpp"
#include "scripted_uia.hpp"
#include "varnholt/platform/windows/windows_desktop.hpp"
#include "windows_test_windows.hpp"

namespace varnholt::platform::contract {
namespace {

HWND to_hwnd(std::int64_t handle) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(handle)); }
std::int64_t to_handle(HWND window) { return static_cast<std::int64_t>(reinterpret_cast<INT_PTR>(window)); }

class Win32Backend : public ContractBackend {
 public:
  explicit Win32Backend(bool scripted) {
    if (scripted) _uia = std::make_unique<testing::ScriptedUia>();
    _desktop = windows::make_windows_desktop(_clock);
  }
  // The desktop lets go of its automation client first, so that the server sees every count balanced.
  ~Win32Backend() override { _desktop.reset(); }

  Desktop& desktop() override { return *_desktop; }
  Clock& clock() override { return _clock; }

  std::int64_t open_window(const WindowPlan& plan) override {
    testing::TestWindowPlan test_plan{.title = plan.title, .class_name = plan.class_name, .rect = plan.rect,
                                      .visible = plan.visible, .hung = plan.hung,
                                      .controls = test_controls(plan.controls)};
    return to_handle(_windows.open(test_plan));
  }

  void close_window(std::int64_t handle) override { _windows.close(to_hwnd(handle)); }
  void minimise(std::int64_t handle) override { _windows.minimise(to_hwnd(handle)); }
  std::int64_t window_process_id() override { return GetCurrentProcessId(); }

  std::pair<std::int64_t, std::int64_t> pointer() override {
    POINT point{};
    GetCursorPos(&point);
    return {point.x, point.y};
  }

  void let_windows_react() override { _windows.settle(); }
  bool lists_newest_first() override { return true; }
  std::string element_problem() override { return windows::ui_automation_problem(); }

  // Plain Win32 windows nest, but only the scripted server shows a window as a list row.
  bool can_build(const std::vector<ControlPlan>& controls) override {
    for (const ControlPlan& control : controls) {
      if (control.kind == ControlKind::ListItem && !_uia) return false;
      if (!can_build(control.children)) return false;
    }
    return true;
  }

 private:
  static std::vector<testing::TestControl> test_controls(const std::vector<ControlPlan>& controls) {
    std::vector<testing::TestControl> made;
    for (const ControlPlan& control : controls) {
      testing::TestControl::Type type = control.kind == ControlKind::Edit       ? testing::TestControl::Edit
                                        : control.kind == ControlKind::Button   ? testing::TestControl::Button
                                        : control.kind == ControlKind::ListItem ? testing::TestControl::ListItem
                                                                                : testing::TestControl::Label;
      made.push_back({.type = type, .text = control.text, .rect = control.rect, .enabled = control.enabled,
                      .children = test_controls(control.children)});
    }
    return made;
  }

  std::unique_ptr<testing::ScriptedUia> _uia;
  testing::TestWindows _windows;
  VirtualClock _clock;
  std::unique_ptr<Desktop> _desktop;
};

INSTANTIATE_TEST_SUITE_P(Win32, DesktopContract,
                         ::testing::Values(ContractParam{"win32", [] { return std::make_unique<Win32Backend>(true); }},
                                           ContractParam{"win32_system_uia",
                                                         [] { return std::make_unique<Win32Backend>(false); }}),
                         contract_param_name);

}  // namespace
}  // namespace varnholt::platform::contract
