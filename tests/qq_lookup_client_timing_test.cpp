// The number lookup against a QQ client that keeps its own time: cards that close a while after their close
// was posted, windows listed in z-order, a result list that filters as characters arrive and keeps the
// previous rows for a moment.
#include <gtest/gtest.h>

#include "qq_lookup_fixture.hpp"
#include "varnholt/rgb_image_file.hpp"

namespace varnholt {
namespace {

using platform::sim::SimCard;
using platform::sim::SimResults;
using platform::sim::SimRow;
using testing::failure_of;
using testing::panel;
using testing::QQLookup;
using testing::QQScene;
using testing::solid;
using testing::TYPED;

SimCard card(const char* kind, std::uint8_t colour, double close_delay_s) {
  return SimCard{.kind = kind, .image = solid(734, 534, colour), .close_delay_s = close_delay_s};
}

TEST_F(QQLookup, GroupCardStillClosingIsNotTakenForThePersonRowsCard) {
  // Measured: with the group card closing 0.6 s late it was taken for the person row's card and the lookup
  // said "群资料，非个人QQ"; 1.0 s late, its capture failed with "元素已不存在".
  for (double close_delay_s : {0.6, 1.0}) {
    QQScene scene;
    scene.qq.results_for("12345", {.rows = {{.text = "某某群 12345", .card = card("group", 10, close_delay_s)},
                                            {.text = "张三 12345", .card = card("person", 200, 0)}}});
    EXPECT_EQ(scene.lookup(shot), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"})) << close_delay_s;
    EXPECT_EQ(scene.sim.log(), std::string(TYPED) +
                                   " move(370,328) click(row1.button) focus(card-1) focus(card-1) capture(card-1) "
                                   "close(card-1) focus(main) move(370,388) click(row2.button) focus(card-2) "
                                   "focus(card-2) capture(card-2) close(card-2)")
        << close_delay_s;
    EXPECT_EQ(load_rgb_image(shot), solid(734, 534, 200));
  }
}

TEST_F(QQLookup, StaleCardStillClosingIsNotTakenForTheFirstRowsCard) {
  auto stale = sim.add_window({.name = "stale",
                               .text = "资料卡",
                               .class_name = "TXGuiFoundation",
                               .rect = {0, 0, 600, 400},
                               .pid = 4242,
                               .close_delay_s = 3.0});
  sim.add_child(*stale, {.name = "stale.text", .text = "加为好友"});
  rows({{.text = "张三 12345", .card = card("person", 200, 0)}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(sim.timed_log(),
            "0 close(stale) 0.3 focus(main) 0.3 click(search) 0.3 clear(search) 0.3 type(search,12345) "
            "2.1 move(370,328) 2.5 click(row1.button) 3 focus(card-1) 3.5 focus(card-1) 4 capture(card-1) "
            "4 close(card-1)");
}

TEST_F(QQLookup, CardClosingLateIsClosedAgainAndPassedOverByTheNextLookup) {
  rows({{.text = "张三 12345", .card = card("person", 200, 5.0)}});
  qq.results_for("67890", {.rows = {{.text = "李四 67890", .card = card("person", 60, 0)}}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(lookup("67890"), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：67890"}));
  std::string log = sim.log();
  EXPECT_EQ(log.substr(log.find("close(card-1)")),
            "close(card-1) close(card-1) focus(main) click(search) clear(search) type(search,67890) move(370,328) "
            "click(row1.button) focus(card-2) focus(card-2) capture(card-2) close(card-2)");
  EXPECT_EQ(load_rgb_image(shot), solid(734, 534, 60));
}

TEST_F(QQLookup, ResultListThatFiltersAsCharactersArriveAndKeepsOldRowsForAMoment) {
  sim.keys_one_by_one = true;
  qq.listing = {.filters_as_typed = true, .stale_rows_s = 1.0};
  // 123456's row holds 12345 too: listed for a moment after the box is cleared, and while 1234 is typed.
  qq.results_for("123456", {.rows = {{.text = "李四 123456", .card = card("person", 60, 0)}}});
  rows({{.text = "张三 12345", .card = card("person", 200, 0)}});
  EXPECT_EQ(lookup("123456"), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：123456"}));
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(load_rgb_image(shot), solid(734, 534, 200));
}

TEST_F(QQLookup, LookupsInARowOnAClientWithEveryTimingKnobOn) {
  sim.pauses = {};
  sim.z_order = true;
  sim.keys_one_by_one = true;
  qq.listing = {.filters_as_typed = true, .stale_rows_s = 0.5};
  qq.results_for("123456", {.rows = {{.text = "李四 123456", .card = card("person", 60, 0.8)}}});
  qq.results_for("12345", {.rows = {{.text = "某某群 12345", .card = card("group", 10, 0.8)},
                                    {.text = "张三 12345", .card = card("person", 200, 0.8)}}});
  qq.results_for(
      "55555", {.rows = {{.text = "到查找面板找 55555",
                          .find_panel = panel({.rows = {{.text = "王五 55555", .card = card("person", 120, 0.8)}}})}}});
  qq.results_for("66666", {.rows = {{.text = "某某群 66666", .card = card("group", 30, 0.8)},
                                    {.text = "另一群 66666", .card = card("group", 40, 0.8)}}});
  struct Step {
    const char* number;
    const char* status;
    int colour;
  };
  for (const Step& step : {Step{"123456", "个人资料已截图", 60}, Step{"12345", "个人资料已截图", 200},
                           Step{"55555", "个人资料已截图", 120}, Step{"66666", "群资料，非个人QQ", 40},
                           Step{"77777", "", -1}, Step{"12345", "个人资料已截图", 200}}) {
    std::filesystem::path file = temp / (std::string(step.number) + ".png");
    QQAutomation automation(sim, clock, qq.handle());
    if (step.colour < 0) {
      EXPECT_EQ(failure_of([&] { automation.query_and_capture(step.number, file); }),
                "QQAutomationError: 未找到可打开的个人资料结果");
      continue;
    }
    EXPECT_EQ(automation.query_and_capture(step.number, file).status, step.status) << step.number;
    EXPECT_EQ(load_rgb_image(file), solid(734, 534, static_cast<std::uint8_t>(step.colour))) << step.number;
  }
}

}  // namespace
}  // namespace varnholt
