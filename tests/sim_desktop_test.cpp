// The simulated desktop's timing knobs, which the lookup tests rely on to model a client that keeps its own
// time: z-order listing, closes carried out late, and keys that arrive one by one.
#include "varnholt/platform/sim/sim_desktop.hpp"

#include <gtest/gtest.h>

namespace varnholt::platform::sim {
namespace {

class SimDesktopTiming : public ::testing::Test {
 protected:
  std::shared_ptr<Node> window(const std::string& name, double close_delay_s = 0) {
    return sim.add_window(
        {.name = name, .text = "QQ", .class_name = "TX", .rect = {0, 0, 300, 500}, .close_delay_s = close_delay_s});
  }

  std::string listed() {
    std::string names;
    for (const auto& element : sim.top_level_windows()) names += "[" + sim.window(element->handle()).name + "]";
    std::string win32;
    for (const auto& found : sim.find_top_level_windows("TX", "QQ"))
      win32 += "[" + sim.window(found->handle()).name + "]";
    EXPECT_EQ(win32, names);
    return names;
  }

  VirtualClock clock;
  SimDesktop sim{clock};
};

TEST_F(SimDesktopTiming, ZOrderListsTheWindowLastOpenedFocusedClickedOrTypedIntoFirst) {
  auto a = window("a");
  auto b = window("b");
  window("c");
  sim.add_child(*b, {.name = "box", .kind = ControlKind::Edit, .rect = {10, 10, 100, 30}});
  EXPECT_EQ(listed(), "[a][b][c]");
  sim.z_order = true;
  EXPECT_EQ(listed(), "[c][b][a]");
  sim.element_from_handle(a->handle)->set_focus();
  EXPECT_EQ(listed(), "[a][c][b]");
  auto element = sim.element_from_handle(b->handle)->descendants().at(0);
  element->click();
  EXPECT_EQ(listed(), "[b][a][c]");
  sim.element_from_handle(a->handle)->set_focus();
  element->type_text("1");
  EXPECT_EQ(listed(), "[b][a][c]");
  window("d");
  EXPECT_EQ(listed(), "[d][b][a][c]");
}

TEST_F(SimDesktopTiming, PostedCloseTakesEffectAfterTheWindowsCloseDelay) {
  auto late = window("late", 0.5);
  window("prompt");
  sim.post_close(late->handle);
  EXPECT_EQ(listed(), "[late][prompt]");
  EXPECT_EQ(sim.element_from_handle(late->handle)->rectangle(), (Rect{0, 0, 300, 500}));
  clock.advance(0.4);
  EXPECT_EQ(listed(), "[late][prompt]");
  sim.post_close(late->handle);  // a second request changes nothing
  clock.advance(0.1);
  EXPECT_EQ(listed(), "[prompt]");
  EXPECT_EQ(sim.timed_log(), "0 close(late) 0.4 close(late)");
}

TEST_F(SimDesktopTiming, KeysOneByOneLetTheControlReactToEveryCharacter) {
  for (bool one_by_one : {false, true}) {
    VirtualClock clock;
    SimDesktop sim{clock};
    sim.keys_one_by_one = one_by_one;
    auto main = sim.add_window({.name = "main", .rect = {0, 0, 300, 500}});
    auto box = sim.add_child(*main, {.name = "box", .kind = ControlKind::Edit, .rect = {10, 10, 100, 30}});
    std::string seen;
    box->on_text_changed = [&] { seen += "[" + box->text + "]"; };
    sim.element_from_handle(main->handle)->descendants().at(0)->type_text("1群3");
    EXPECT_EQ(seen, one_by_one ? "[1][1群][1群3]" : "[1群3]");
    EXPECT_NEAR(clock.monotonic(), 0.03, 1e-9);
    EXPECT_EQ(sim.log(), "type(box,1群3)");
  }
}

}  // namespace
}  // namespace varnholt::platform::sim
