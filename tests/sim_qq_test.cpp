// The simulated QQ client's result list: what it lists while a number is typed and after the box is
// cleared, as the lookup tests rely on it.
#include "varnholt/platform/sim/sim_qq.hpp"

#include <gtest/gtest.h>

namespace varnholt::platform::sim {
namespace {

class SimQQListing : public ::testing::Test {
 protected:
  SimQQListing() {
    sim.pauses = SimDesktop::Pauses::none();
    qq.results_for("12345", {.rows = {{.text = "张三 12345"}}});
    qq.results_for("123456", {.rows = {{.text = "李四 123456"}, {.text = "群 99"}}});
  }

  std::string rows() {
    std::string texts;
    for (const auto& element : sim.element_from_handle(qq.handle())->descendants()) {
      if (element->control_kind() == ControlKind::ListItem) texts += "[" + element->text() + "]";
    }
    return texts;
  }

  std::shared_ptr<Element> box() {
    for (const auto& element : sim.element_from_handle(qq.handle())->descendants()) {
      if (element->control_kind() == ControlKind::Edit) return element;
    }
    return nullptr;
  }

  VirtualClock clock;
  SimDesktop sim{clock};
  SimQQ qq{sim};
};

TEST_F(SimQQListing, ListFiltersAsCharactersArriveAndTheNumberListsAfterItsDelay) {
  sim.keys_one_by_one = true;
  qq.listing.filters_as_typed = true;
  box()->type_text("1234");
  EXPECT_EQ(rows(), "[张三 12345][李四 123456]");
  box()->type_text("5");
  EXPECT_EQ(rows(), "");
  clock.advance(1.0);
  EXPECT_EQ(rows(), "[张三 12345]");
}

TEST_F(SimQQListing, ClearedBoxKeepsThePreviousRowsForAMoment) {
  qq.listing.stale_rows_s = 0.5;
  box()->type_text("123456");
  clock.advance(1.0);
  box()->type_select_all_delete();
  box()->type_text("12345");
  clock.advance(0.4);
  EXPECT_EQ(rows(), "[李四 123456][群 99]");
  clock.advance(0.1);
  EXPECT_EQ(rows(), "");
  clock.advance(0.5);
  EXPECT_EQ(rows(), "[张三 12345]");
}

TEST_F(SimQQListing, ByDefaultTheListEmptiesAtOnceAndListsOnlyTheTypedNumber) {
  box()->type_text("123456");
  clock.advance(1.0);
  box()->type_select_all_delete();
  EXPECT_EQ(rows(), "");
  box()->type_text("1234");
  clock.advance(1.0);
  EXPECT_EQ(rows(), "");
}

}  // namespace
}  // namespace varnholt::platform::sim
