// What every Desktop backend must do, as the QQ automation relies on it. A backend joins by offering a
// ContractBackend that opens plain windows with controls, and instantiates the suite with a ContractParam
// (desktop_contract_test.cpp runs the simulated desktop, windows_desktop_contract_test.cpp the real one).
// The suite asserts only about the windows it opened itself: a real desktop holds other windows too, stacks
// them its own way and adds title-bar parts to a framed window's tree.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "varnholt/platform/clock.hpp"
#include "varnholt/platform/desktop.hpp"

namespace varnholt::platform::contract {

struct ControlPlan {
  ControlKind kind = ControlKind::Other;
  std::string text;
  Rect rect;
  bool enabled = true;
  std::vector<ControlPlan> children;
};

struct WindowPlan {
  std::string title;
  std::string class_name = "ContractWindow";
  Rect rect = {100, 100, 500, 400};
  bool visible = true;
  bool hung = false;  // stops answering messages
  std::vector<ControlPlan> controls;
};

class ContractBackend {
 public:
  virtual ~ContractBackend() = default;
  virtual Desktop& desktop() = 0;
  // The clock the desktop's own waits run on.
  virtual Clock& clock() = 0;
  virtual std::int64_t open_window(const WindowPlan& plan) = 0;
  virtual void close_window(std::int64_t handle) = 0;
  virtual void minimise(std::int64_t handle) = 0;
  // The process that windows opened by open_window belong to.
  virtual std::int64_t window_process_id() = 0;
  virtual std::pair<std::int64_t, std::int64_t> pointer() = 0;
  // Gives the windows time to handle posted messages (a real backend pumps their queues here).
  virtual void let_windows_react() {}
  // Whether a window opened later lists before the earlier ones (a real desktop lists in z-order, newest on
  // top); the simulated desktop lists in opening order.
  virtual bool lists_newest_first() { return false; }
  // Why element operations (UI Automation) cannot run here; empty when they can.
  virtual std::string element_problem() { return ""; }
  // Whether the backend can build this control tree (a plain Win32 window has no nested list rows).
  virtual bool can_build(const std::vector<ControlPlan>& /*controls*/) { return true; }
};

// One backend of the suite; it prints as its name, which also ends each test's name ("Sim/DesktopContract.X/sim").
struct ContractParam {
  std::string name;
  std::function<std::unique_ptr<ContractBackend>()> make;
};

inline void PrintTo(const ContractParam& param, std::ostream* out) { *out << param.name; }

inline std::string contract_param_name(const ::testing::TestParamInfo<ContractParam>& info) { return info.param.name; }

class DesktopContract : public ::testing::TestWithParam<ContractParam> {
 protected:
  DesktopContract() : backend(GetParam().make()), desktop(backend->desktop()) {}

  // Skips the test where elements cannot be reached, saying why.
  bool elements_unavailable() {
    problem = backend->element_problem();
    return !problem.empty();
  }

  // The titles of the listed top-level windows that this test opened, in listing order.
  std::string listed_titles();

  // Handles in the order the backend lists them: opening order, or its reverse for newest-first listing.
  std::vector<std::int64_t> in_listing_order(std::vector<std::int64_t> opened) {
    if (backend->lists_newest_first()) std::reverse(opened.begin(), opened.end());
    return opened;
  }

  std::int64_t open(const WindowPlan& plan) {
    std::int64_t handle = backend->open_window(plan);
    opened.push_back(handle);
    return handle;
  }

  std::unique_ptr<ContractBackend> backend;
  Desktop& desktop;
  std::vector<std::int64_t> opened;
  std::string problem;
};

}  // namespace varnholt::platform::contract
