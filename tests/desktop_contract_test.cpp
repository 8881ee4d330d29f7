// The desktop contract's cases (desktop_contract.hpp), run here on the simulated desktop.
#include "desktop_contract.hpp"

#include <set>

#include "varnholt/platform/sim/sim_desktop.hpp"

namespace varnholt::platform::contract {

// Keeps only the windows opened through open(), because a real desktop lists others as well. Each
// title stands in brackets, so that an empty title or one with spaces stays visible in a
// comparison. The definition is not inline, so a program may link it only once.
std::string DesktopContract::listed_titles() {
  std::set<std::int64_t> ours(opened.begin(), opened.end());
  std::string titles;
  for (const auto& window : desktop.top_level_windows()) {
    if (ours.count(window->handle())) titles += "[" + window->text() + "]";
  }
  return titles;
}

namespace {

// Builds the planned windows as nodes of the simulated desktop. The factory at the end of the file
// makes a new one for each test, so no window or clock reading carries over.
class SimBackend : public ContractBackend {
 public:
  SimBackend() { _sim.pauses = sim::SimDesktop::Pauses::none(); }
  Desktop& desktop() override { return _sim; }
  Clock& clock() override { return _clock; }

  std::int64_t open_window(const WindowPlan& plan) override {
    auto window = _sim.add_window(sim::Node{.name = plan.title,
                                            .text = plan.title,
                                            .class_name = plan.class_name,
                                            .rect = plan.rect,
                                            .visible = plan.visible,
                                            .pid = window_process_id(),
                                            .hung = plan.hung});
    // The window has to exist first, since each control is attached to its parent node.
    add_controls(*window, plan.controls);
    return window->handle;
  }

  void close_window(std::int64_t handle) override { _sim.close(_sim.window(handle)); }
  void minimise(std::int64_t handle) override { _sim.window(handle).minimised = true; }
  // The cases compare process ids with this method and not with the number itself, so any fixed
  // value would do.
  std::int64_t window_process_id() override { return 777; }
  std::pair<std::int64_t, std::int64_t> pointer() override { return {_sim.pointer_x(), _sim.pointer_y()}; }

 private:
  // Adds each control and then its children before the next sibling. The contract expects
  // descendants in this same depth-first order.
  void add_controls(sim::Node& parent, const std::vector<ControlPlan>& controls) {
    for (const ControlPlan& control : controls) {
      auto node = _sim.add_child(parent, sim::Node{.name = control.text,
                                                   .kind = control.kind,
                                                   .text = control.text,
                                                   .class_name = control.kind == ControlKind::Edit ? "Edit" : "",
                                                   .rect = control.rect,
                                                   .enabled = control.enabled});
      add_controls(*node, control.children);
    }
  }

  // Must stay declared before _sim: members are initialised in the order of their declaration, and
  // _sim is built from this clock.
  VirtualClock _clock;
  sim::SimDesktop _sim{_clock};
};

// The names follow the numeric values of ControlKind, which index the array without a range check.
// A new kind needs its name here at the matching position.
const char* kind_name(ControlKind kind) {
  const char* kinds[] = {"Edit", "ListItem", "Button", "Other"};
  return kinds[static_cast<int>(kind)];
}

// The element among `elements` with this text; the test fails when there is none.
std::shared_ptr<Element> with_text(const std::vector<std::shared_ptr<Element>>& elements, const std::string& text) {
  for (const auto& element : elements) {
    if (element->text() == text) return element;
  }
  // Records the failure with a readable message, and the throw then ends the test. GoogleTest's
  // fatal assertions return without a value, so they cannot be used in a function that returns an
  // element.
  ADD_FAILURE() << "no element reads \"" << text << "\"";
  throw std::runtime_error("no element reads " + text);
}

// The test's controls among the descendants: a framed window adds its own title-bar parts.
void collect_texts(const std::vector<ControlPlan>& controls, std::set<std::string>& texts) {
  // Flattens the plan, nested children included, into a set. Texts serve as identity here, so the
  // controls of one test need different texts.
  for (const ControlPlan& control : controls) {
    texts.insert(control.text);
    collect_texts(control.children, texts);
  }
}

}  // namespace

TEST_P(DesktopContract, ListsVisibleWindowsThatAreNotMinimisedInOrder) {
  if (elements_unavailable()) GTEST_SKIP() << problem;
  open({.title = "first"});
  open({.title = "hidden", .visible = false});
  std::int64_t minimised = open({.title = "minimised"});
  open({.title = "last"});
  // Minimised only after all windows are open, so the window was an ordinary listed one before; it
  // must vanish from the list just like the one opened hidden.
  backend->minimise(minimised);
  EXPECT_EQ(listed_titles(), backend->lists_newest_first() ? "[last][first]" : "[first][last]");
}

TEST_P(DesktopContract, ElementReportsItsWindowProperties) {
  if (elements_unavailable()) GTEST_SKIP() << problem;
  std::int64_t handle = open({.title = "资料卡", .class_name = "TXGuiFoundation"});
  auto window = desktop.element_from_handle(handle);
  EXPECT_EQ(window->text(), "资料卡");
  EXPECT_EQ(window->class_name(), "TXGuiFoundation");
  EXPECT_EQ(window->handle(), handle);
  EXPECT_EQ(window->process_id(), backend->window_process_id());
  // The rectangle is left, top, right, bottom, so the width is 500 - 100 = 400 and the height 400
  // - 100 = 300.
  EXPECT_EQ(window->rectangle(), (Rect{100, 100, 500, 400}));
  EXPECT_EQ(window->rectangle().width(), 400);
  EXPECT_EQ(window->rectangle().height(), 300);
}

TEST_P(DesktopContract, DescendantsComeInTreeOrderWithTheirKinds) {
  if (elements_unavailable()) GTEST_SKIP() << problem;
  // Three levels deep, so that the order says something: the button inside the row must come
  // before "last", which is its window's direct child. A listing level by level would put "last"
  // ahead of "row".
  std::vector<ControlPlan> controls = {
      {.kind = ControlKind::Edit, .text = "edit", .rect = {110, 220, 490, 250}},
      {.kind = ControlKind::Other,
       .text = "list",
       .rect = {110, 260, 490, 390},
       .children = {{.kind = ControlKind::ListItem,
                     .text = "row",
                     .rect = {110, 260, 490, 300},
                     .children = {{.kind = ControlKind::Button, .text = "button", .rect = {400, 265, 480, 295}}}}}},
      {.kind = ControlKind::Button, .text = "last", .rect = {110, 390, 200, 399}}};
  if (!backend->can_build(controls)) GTEST_SKIP() << "this backend cannot build nested list rows";
  std::int64_t handle = open({.title = "tree", .controls = controls});
  std::set<std::string> ours;
  collect_texts(controls, ours);
  std::string tree;
  for (const auto& element : desktop.element_from_handle(handle)->descendants()) {
    // Filters by text, so parts that a real window adds to its own tree do not disturb the
    // comparison.
    if (ours.count(element->text())) tree += std::string("[") + kind_name(element->control_kind()) + " " + element->text() + "]";
  }
  EXPECT_EQ(tree, "[Edit edit][Other list][ListItem row][Button button][Button last]");
}

TEST_P(DesktopContract, ElementOfAClosedWindowReadsEmptyAndFailsOnGeometry) {
  if (elements_unavailable()) GTEST_SKIP() << problem;
  std::int64_t handle = open({.title = "gone", .controls = {{.kind = ControlKind::Button, .text = "ok",
                                                             .rect = {110, 120, 200, 150}}}});
  // Both elements are fetched while the window is open; the point is how elements already held
  // behave once it is gone. Reading texts or descendants yields empty values, while geometry,
  // process id and clicks throw.
  auto window = desktop.element_from_handle(handle);
  auto button = with_text(window->descendants(), "ok");
  backend->close_window(handle);
  EXPECT_EQ(window->text(), "");
  EXPECT_EQ(window->class_name(), "");
  EXPECT_EQ(button->text(), "");
  // The handle stays readable, as it is the element's identity and not a property asked of the
  // window.
  EXPECT_EQ(window->handle(), handle);
  EXPECT_TRUE(window->descendants().empty());
  // Which exception type is thrown is left to the backend.
  EXPECT_ANY_THROW(window->rectangle());
  EXPECT_ANY_THROW(window->process_id());
  EXPECT_ANY_THROW(button->click());
  EXPECT_ANY_THROW(desktop.element_from_handle(handle));
}

TEST_P(DesktopContract, ExistenceTestWaitsItsTimeOutOnlyForAMissingWindow) {
  if (elements_unavailable()) GTEST_SKIP() << problem;
  std::int64_t hidden = open({.title = "hidden", .visible = false});
  std::int64_t closed = open({.title = "closed"});
  // Closing a window that was really open gives a handle that was valid once and now names
  // nothing.
  backend->close_window(closed);
  double start = backend->clock().monotonic();
  // Existing is not the same as being visible: the hidden window is found, and without any wait.
  EXPECT_TRUE(desktop.exists(hidden, 0.5));
  EXPECT_DOUBLE_EQ(backend->clock().monotonic() - start, 0.0);
  EXPECT_FALSE(desktop.exists(closed, 0.5));
  // Measured from the same start as above. The first call cost 0, so the whole 0.5 belongs to the
  // call for the missing window, which has to use up its time out.
  EXPECT_DOUBLE_EQ(backend->clock().monotonic() - start, 0.5);
}

TEST_P(DesktopContract, FocusRestoresAMinimisedWindow) {
  if (elements_unavailable()) GTEST_SKIP() << problem;
  std::int64_t handle = open({.title = "card"});
  backend->minimise(handle);
  // Confirms that the window has left the list, so that its return below can only come from
  // set_focus().
  EXPECT_EQ(listed_titles(), "");
  desktop.element_from_handle(handle)->set_focus();
  EXPECT_EQ(listed_titles(), "[card]");
}

// Moving the pointer and, further down, the Win32 calls need no elements, so these cases do not
// skip where UI Automation is unavailable.
TEST_P(DesktopContract, ThePointerMovesToAPointOnTheScreen) {
  desktop.move_pointer(5, 7);
  EXPECT_EQ(backend->pointer(), (std::pair<std::int64_t, std::int64_t>{5, 7}));
  // A second move tells positions from offsets: a relative move would end at 645, 407.
  desktop.move_pointer(640, 400);
  EXPECT_EQ(backend->pointer(), (std::pair<std::int64_t, std::int64_t>{640, 400}));
}

TEST_P(DesktopContract, ClicksLandOnTheCentreWithHalvesTruncated) {
  if (elements_unavailable()) GTEST_SKIP() << problem;
  std::int64_t handle =
      open({.title = "w", .controls = {{.kind = ControlKind::Button, .text = "b", .rect = {110, 120, 131, 141}}}});
  auto button = with_text(desktop.element_from_handle(handle)->descendants(), "b");
  button->click();
  // The centre of 110 to 131 is 120.5 and that of 120 to 141 is 130.5; both halves are cut off,
  // which gives 120, 130. Rounding up would give 121, 131.
  EXPECT_EQ(backend->pointer(), (std::pair<std::int64_t, std::int64_t>{120, 130}));
  // Takes the pointer away again, otherwise the double click would pass without moving it.
  desktop.move_pointer(5, 7);
  button->double_click();
  EXPECT_EQ(backend->pointer(), (std::pair<std::int64_t, std::int64_t>{120, 130}));
}

TEST_P(DesktopContract, TypingReplacesAnEditsTextAndIsRefusedWhenDisabledOrHidden) {
  if (elements_unavailable()) GTEST_SKIP() << problem;
  ControlPlan edit{.kind = ControlKind::Edit, .text = "old", .rect = {110, 220, 490, 250}};
  ControlPlan disabled{.kind = ControlKind::Edit, .text = "off", .rect = {110, 260, 490, 290}, .enabled = false};
  std::int64_t shown = open({.title = "w", .controls = {edit, disabled}});
  std::int64_t hidden = open({.title = "h", .visible = false, .controls = {edit}});

  auto boxes = desktop.element_from_handle(shown)->descendants();
  auto box = with_text(boxes, "old");
  auto off = with_text(boxes, "off");
  // Clearing and typing are separate steps. Without the clearing the old text could remain beside
  // the new one, and the exact comparison below would fail.
  box->type_select_all_delete();
  box->type_text("12345");
  // A real window handles the keystrokes from its message queue, so the text may be read only
  // after this.
  backend->let_windows_react();
  EXPECT_EQ(box->text(), "12345");
  EXPECT_THROW(off->type_text("1"), DesktopError);
  // The edit in the hidden window is still found by its text; only typing into it is refused.
  EXPECT_THROW(with_text(desktop.element_from_handle(hidden)->descendants(), "old")->type_select_all_delete(),
               DesktopError);
  // The refused keystroke must not have left a trace in the disabled box.
  EXPECT_EQ(off->text(), "off");
}

TEST_P(DesktopContract, ScreenCopyHasTheWindowsSizeAndNoneForAnEmptyRectangle) {
  if (elements_unavailable()) GTEST_SKIP() << problem;
  // The width is 30 - (-10) = 40 and the height 45 - 20 = 25, so three bytes a pixel make 3000.
  // The copy keeps the window's full size although its left part has negative coordinates.
  auto copy = desktop.element_from_handle(open({.title = "w", .rect = {-10, 20, 30, 45}}))->capture();
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->width, 40);
  EXPECT_EQ(copy->height, 25);
  EXPECT_EQ(copy->pixels.size(), 40u * 25u * 3u);
  // A height of 0 gives no picture at all, rather than an empty one or an exception.
  EXPECT_FALSE(desktop.element_from_handle(open({.title = "flat", .rect = {0, 0, 300, 0}}))->capture().has_value());
}

TEST_P(DesktopContract, Win32EnumerationMatchesClassAndTextExactlyAndSkipsHungAndHiddenWindows) {
  // Only this window and the last one may be found. Each of those between differs in one point: a
  // trailing space, lower case, a longer class name, hidden, or hung.
  std::int64_t first = open({.title = "QQ", .class_name = "TXGuiFoundation"});
  open({.title = "QQ ", .class_name = "TXGuiFoundation"});
  open({.title = "qq", .class_name = "TXGuiFoundation"});
  open({.title = "QQ", .class_name = "TXGuiFoundation2"});
  open({.title = "QQ", .class_name = "TXGuiFoundation", .visible = false});
  open({.title = "QQ", .class_name = "TXGuiFoundation", .hung = true});
  std::int64_t second = open({.title = "QQ", .class_name = "TXGuiFoundation", .rect = {-5, 0, 5, 9}});

  std::set<std::int64_t> ours(opened.begin(), opened.end());
  std::vector<std::shared_ptr<Win32Window>> found;
  for (auto& window : desktop.find_top_level_windows("TXGuiFoundation", "QQ")) {
    if (ours.count(window->handle())) found.push_back(window);
  }
  ASSERT_EQ(found.size(), 2u);
  std::vector<std::int64_t> expected = in_listing_order({first, second});
  EXPECT_EQ(found[0]->handle(), expected[0]);
  EXPECT_EQ(found[1]->handle(), expected[1]);
  // Picks the second window whichever way the backend lists, because the checks below rely on its
  // rectangle.
  auto small = found[0]->handle() == second ? found[0] : found[1];
  EXPECT_EQ(small->text(), "QQ");
  EXPECT_EQ(small->process_id(), backend->window_process_id());
  EXPECT_EQ(small->rectangle(), (Rect{-5, 0, 5, 9}));
  backend->close_window(second);
  // The object found earlier must not go on reporting the old rectangle after its window is
  // closed.
  EXPECT_ANY_THROW(small->rectangle());
}

TEST_P(DesktopContract, PostedCloseEndsTheWindowAndFailsForOneAlreadyGone) {
  std::int64_t handle = open({.title = "card 资料卡", .class_name = "ContractClose"});
  desktop.post_close(handle);
  // The close is only posted, so the window may still exist until it has handled its messages.
  backend->let_windows_react();
  // Looks for this one handle instead of asking for an empty result, since a window opened
  // elsewhere could match too.
  for (auto& window : desktop.find_top_level_windows("ContractClose", "card 资料卡")) {
    EXPECT_NE(window->handle(), handle);
  }
  EXPECT_ANY_THROW(desktop.post_close(handle));
  // Zero names no window and must be refused as well, not quietly accepted.
  EXPECT_ANY_THROW(desktop.post_close(0));
}

// Runs every case above on the simulated desktop. The factory is called in the fixture's
// constructor, once for each test, and "sim" becomes the end of each test's name.
INSTANTIATE_TEST_SUITE_P(Sim, DesktopContract,
                         ::testing::Values(ContractParam{"sim", [] { return std::make_unique<SimBackend>(); }}),
                         contract_param_name);

}  // namespace varnholt::platform::contract
