// What every Desktop backend must do, as the QQ automation relies on it. A backend joins by offering a
// ContractBackend that can open plain windows with controls; the simulated desktop runs it here.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "varnholt/platform/desktop.hpp"
#include "varnholt/platform/sim/sim_desktop.hpp"

namespace varnholt::platform {
namespace {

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
};

class SimBackend : public ContractBackend {
 public:
  SimBackend() { sim_.pauses = sim::SimDesktop::Pauses::none(); }
  Desktop& desktop() override { return sim_; }
  Clock& clock() override { return clock_; }

  std::int64_t open_window(const WindowPlan& plan) override {
    auto window = sim_.add_window(sim::Node{.name = plan.title,
                                            .text = plan.title,
                                            .class_name = plan.class_name,
                                            .rect = plan.rect,
                                            .visible = plan.visible,
                                            .pid = window_process_id(),
                                            .hung = plan.hung});
    add_controls(*window, plan.controls);
    return window->handle;
  }

  void close_window(std::int64_t handle) override { sim_.close(sim_.window(handle)); }
  void minimise(std::int64_t handle) override { sim_.window(handle).minimised = true; }
  std::int64_t window_process_id() override { return 777; }
  std::pair<std::int64_t, std::int64_t> pointer() override { return {sim_.pointer_x(), sim_.pointer_y()}; }

 private:
  void add_controls(sim::Node& parent, const std::vector<ControlPlan>& controls) {
    for (const ControlPlan& control : controls) {
      auto node = sim_.add_child(parent, sim::Node{.name = control.text,
                                                   .kind = control.kind,
                                                   .text = control.text,
                                                   .class_name = control.kind == ControlKind::Edit ? "Edit" : "",
                                                   .rect = control.rect,
                                                   .enabled = control.enabled});
      add_controls(*node, control.children);
    }
  }

  VirtualClock clock_;
  sim::SimDesktop sim_{clock_};
};

using BackendFactory = std::function<std::unique_ptr<ContractBackend>()>;

class DesktopContract : public ::testing::TestWithParam<BackendFactory> {
 protected:
  DesktopContract() : backend(GetParam()()), desktop(backend->desktop()) {}

  std::string listed_titles() {
    std::string titles;
    for (const auto& window : desktop.top_level_windows()) titles += "[" + window->text() + "]";
    return titles;
  }

  std::unique_ptr<ContractBackend> backend;
  Desktop& desktop;
};

TEST_P(DesktopContract, ListsVisibleWindowsThatAreNotMinimisedInOrder) {
  backend->open_window({.title = "first"});
  backend->open_window({.title = "hidden", .visible = false});
  std::int64_t minimised = backend->open_window({.title = "minimised"});
  backend->open_window({.title = "last"});
  backend->minimise(minimised);
  EXPECT_EQ(listed_titles(), "[first][last]");
}

TEST_P(DesktopContract, ElementReportsItsWindowProperties) {
  std::int64_t handle = backend->open_window({.title = "资料卡", .class_name = "TXGuiFoundation"});
  auto window = desktop.element_from_handle(handle);
  EXPECT_EQ(window->text(), "资料卡");
  EXPECT_EQ(window->class_name(), "TXGuiFoundation");
  EXPECT_EQ(window->handle(), handle);
  EXPECT_EQ(window->process_id(), backend->window_process_id());
  EXPECT_EQ(window->rectangle(), (Rect{100, 100, 500, 400}));
  EXPECT_EQ(window->rectangle().width(), 400);
  EXPECT_EQ(window->rectangle().height(), 300);
}

TEST_P(DesktopContract, DescendantsComeInTreeOrderWithTheirKinds) {
  std::int64_t handle =
      backend->open_window({.title = "tree",
                            .controls = {{.kind = ControlKind::Edit, .text = "edit", .rect = {110, 220, 490, 250}},
                                         {.kind = ControlKind::Other,
                                          .text = "list",
                                          .rect = {110, 260, 490, 390},
                                          .children = {{.kind = ControlKind::ListItem,
                                                        .text = "row",
                                                        .rect = {110, 260, 490, 300},
                                                        .children = {{.kind = ControlKind::Button,
                                                                      .text = "button",
                                                                      .rect = {400, 265, 480, 295}}}}}},
                                         {.kind = ControlKind::Button, .text = "last", .rect = {110, 390, 200, 399}}}});
  std::string tree;
  for (const auto& element : desktop.element_from_handle(handle)->descendants()) {
    const char* kinds[] = {"Edit", "ListItem", "Button", "Other"};
    tree += std::string("[") + kinds[static_cast<int>(element->control_kind())] + " " + element->text() + "]";
  }
  EXPECT_EQ(tree, "[Edit edit][Other list][ListItem row][Button button][Button last]");
}

TEST_P(DesktopContract, ElementOfAClosedWindowReadsEmptyAndFailsOnGeometry) {
  std::int64_t handle =
      backend->open_window({.title = "gone", .controls = {{.kind = ControlKind::Button, .text = "ok"}}});
  auto window = desktop.element_from_handle(handle);
  auto button = window->descendants().at(0);
  backend->close_window(handle);
  EXPECT_EQ(window->text(), "");
  EXPECT_EQ(window->class_name(), "");
  EXPECT_EQ(button->text(), "");
  EXPECT_EQ(window->handle(), handle);
  EXPECT_TRUE(window->descendants().empty());
  EXPECT_ANY_THROW(window->rectangle());
  EXPECT_ANY_THROW(window->process_id());
  EXPECT_ANY_THROW(button->click());
  EXPECT_ANY_THROW(desktop.element_from_handle(handle));
}

TEST_P(DesktopContract, ExistenceTestWaitsItsTimeOutOnlyForAMissingWindow) {
  std::int64_t hidden = backend->open_window({.title = "hidden", .visible = false});
  std::int64_t closed = backend->open_window({.title = "closed"});
  backend->close_window(closed);
  double start = backend->clock().monotonic();
  EXPECT_TRUE(desktop.exists(hidden, 0.5));
  EXPECT_DOUBLE_EQ(backend->clock().monotonic() - start, 0.0);
  EXPECT_FALSE(desktop.exists(closed, 0.5));
  EXPECT_DOUBLE_EQ(backend->clock().monotonic() - start, 0.5);
}

TEST_P(DesktopContract, FocusRestoresAMinimisedWindow) {
  std::int64_t handle = backend->open_window({.title = "card"});
  backend->minimise(handle);
  EXPECT_EQ(listed_titles(), "");
  desktop.element_from_handle(handle)->set_focus();
  EXPECT_EQ(listed_titles(), "[card]");
}

TEST_P(DesktopContract, ClicksLandOnTheCentreWithHalvesTruncated) {
  std::int64_t handle = backend->open_window(
      {.title = "w", .controls = {{.kind = ControlKind::Button, .text = "b", .rect = {110, 120, 131, 141}}}});
  auto button = desktop.element_from_handle(handle)->descendants().at(0);
  button->click();
  EXPECT_EQ(backend->pointer(), (std::pair<std::int64_t, std::int64_t>{120, 130}));
  desktop.move_pointer(-5, 7);
  EXPECT_EQ(backend->pointer(), (std::pair<std::int64_t, std::int64_t>{-5, 7}));
  button->double_click();
  EXPECT_EQ(backend->pointer(), (std::pair<std::int64_t, std::int64_t>{120, 130}));
}

TEST_P(DesktopContract, TypingReplacesAnEditsTextAndIsRefusedWhenDisabledOrHidden) {
  ControlPlan edit{.kind = ControlKind::Edit, .text = "old", .rect = {110, 220, 490, 250}};
  ControlPlan disabled{.kind = ControlKind::Edit, .text = "off", .rect = {110, 260, 490, 290}, .enabled = false};
  std::int64_t shown = backend->open_window({.title = "w", .controls = {edit, disabled}});
  std::int64_t hidden = backend->open_window({.title = "h", .visible = false, .controls = {edit}});

  auto boxes = desktop.element_from_handle(shown)->descendants();
  boxes.at(0)->type_select_all_delete();
  boxes.at(0)->type_text("12345");
  EXPECT_EQ(boxes.at(0)->text(), "12345");
  EXPECT_THROW(boxes.at(1)->type_text("1"), DesktopError);
  EXPECT_THROW(desktop.element_from_handle(hidden)->descendants().at(0)->type_select_all_delete(), DesktopError);
  EXPECT_EQ(boxes.at(1)->text(), "off");
}

TEST_P(DesktopContract, ScreenCopyHasTheWindowsSizeAndNoneForAnEmptyRectangle) {
  auto copy = desktop.element_from_handle(backend->open_window({.title = "w", .rect = {-10, 20, 30, 45}}))->capture();
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->width, 40);
  EXPECT_EQ(copy->height, 25);
  EXPECT_EQ(copy->pixels.size(), 40u * 25u * 3u);
  EXPECT_FALSE(desktop.element_from_handle(backend->open_window({.title = "flat", .rect = {0, 0, 300, 0}}))
                   ->capture()
                   .has_value());
}

TEST_P(DesktopContract, Win32EnumerationMatchesClassAndTextExactlyAndSkipsHungAndHiddenWindows) {
  std::int64_t first = backend->open_window({.title = "QQ", .class_name = "TXGuiFoundation"});
  backend->open_window({.title = "QQ ", .class_name = "TXGuiFoundation"});
  backend->open_window({.title = "qq", .class_name = "TXGuiFoundation"});
  backend->open_window({.title = "QQ", .class_name = "TXGuiFoundation2"});
  backend->open_window({.title = "QQ", .class_name = "TXGuiFoundation", .visible = false});
  backend->open_window({.title = "QQ", .class_name = "TXGuiFoundation", .hung = true});
  std::int64_t second = backend->open_window({.title = "QQ", .class_name = "TXGuiFoundation", .rect = {-5, 0, 5, 9}});

  auto found = desktop.find_top_level_windows("TXGuiFoundation", "QQ");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->handle(), first);
  EXPECT_EQ(found[1]->handle(), second);
  EXPECT_EQ(found[1]->text(), "QQ");
  EXPECT_EQ(found[1]->process_id(), backend->window_process_id());
  EXPECT_EQ(found[1]->rectangle(), (Rect{-5, 0, 5, 9}));
  backend->close_window(second);
  EXPECT_ANY_THROW(found[1]->rectangle());
}

TEST_P(DesktopContract, PostedCloseEndsTheWindowAndFailsForOneAlreadyGone) {
  std::int64_t handle = backend->open_window({.title = "card"});
  desktop.post_close(handle);
  backend->let_windows_react();
  EXPECT_FALSE(desktop.exists(handle, 0.0));
  EXPECT_ANY_THROW(desktop.post_close(handle));
}

INSTANTIATE_TEST_SUITE_P(Sim, DesktopContract,
                         ::testing::Values(BackendFactory([] { return std::make_unique<SimBackend>(); })));

}  // namespace
}  // namespace varnholt::platform
