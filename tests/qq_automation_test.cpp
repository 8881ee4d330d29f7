// The number lookup against the simulated QQ client on virtual time: every outcome, the waits, the
// boundaries that decide what counts as a search box, a row's button, a card or the find panel, and which
// failures are swallowed and which leave the lookup.
#include "varnholt/qq_automation.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "qq_lookup_fixture.hpp"
#include "test_support.hpp"
#include "varnholt/platform/sim/sim_qq.hpp"
#include "varnholt/rgb_image_file.hpp"

namespace varnholt {
namespace {

using testing::failure_of;
using testing::panel;
using testing::QQLookup;
using testing::solid;
using testing::TYPED;

using platform::RgbImage;
using platform::sim::Op;
using platform::sim::SimCard;
using platform::sim::SimFindPanel;
using platform::sim::SimResults;
using platform::sim::SimRow;

TEST_F(QQLookup, PersonCardIsCapturedAndClosed) {
  rows({{.text = "张三(12345)", .card = SimCard{.kind = "person", .image = solid(734, 534, 200)}}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(sim.timed_log(),
            "0.3 focus(main) 0.3 click(search) 0.3 clear(search) 0.3 type(search,12345) 2.1 move(370,328) "
            "2.5 click(row1.button) 3 focus(card-1) 3.5 focus(card-1) 4 capture(card-1) 4 close(card-1)");
  EXPECT_EQ(load_rgb_image(shot), solid(734, 534, 200));
}

TEST_F(QQLookup, GroupCardsOnlyGiveTheGroupStatusWithoutTheFindPanel) {
  rows({{.text = "某某群 12345", .card = SimCard{.kind = "group"}},
        {.text = "到查找面板找 12345", .find_panel = panel({.no_result = true})}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"群资料，非个人QQ", "号码 12345 只匹配到 QQ 群资料"}));
  EXPECT_EQ(sim.log(), std::string(TYPED) +
                           " move(370,328) click(row1.button) focus(card-1) focus(card-1) capture(card-1) "
                           "close(card-1) focus(main)");
}

TEST_F(QQLookup, PersonAfterAGroupLeavesThePersonsCardInTheFile) {
  rows({{.text = "某某群 12345", .card = SimCard{.kind = "group", .image = solid(734, 534, 10)}},
        {.text = "张三 12345", .card = SimCard{.kind = "person", .image = solid(734, 534, 200)}}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(sim.log(), std::string(TYPED) +
                           " move(370,328) click(row1.button) focus(card-1) focus(card-1) capture(card-1) "
                           "close(card-1) focus(main) move(370,388) click(row2.button) focus(card-2) "
                           "focus(card-2) capture(card-2) close(card-2)");
  EXPECT_EQ(load_rgb_image(shot), solid(734, 534, 200));
}

TEST_F(QQLookup, CardThatReadsUnknownWhenReadAgainIsClosedUncaptured) {
  rows({{.text = "张三 12345", .card = SimCard{.markers_vanish_after_s = 0.2}},
        {.text = "李四 12345", .card = SimCard{}}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(sim.log(), std::string(TYPED) +
                           " move(370,328) click(row1.button) focus(card-1) close(card-1) move(370,388) "
                           "click(row2.button) focus(card-2) focus(card-2) capture(card-2) close(card-2)");
}

TEST_F(QQLookup, WindowWithoutMarkersIsNoCardAndStaysOpen) {
  rows({{.text = "张三 12345", .card = SimCard{.kind = "unknown"}}, {.text = "李四 12345", .card = SimCard{}}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(sim.timed_log(),
            "0.3 focus(main) 0.3 click(search) 0.3 clear(search) 0.3 type(search,12345) 2.1 move(370,328) "
            "2.5 click(row1.button) 7 move(370,388) 7.4 click(row2.button) 7.9 focus(card-2) 8.4 focus(card-2) "
            "8.9 capture(card-2) 8.9 close(card-2)");
}

TEST_F(QQLookup, RowWhoseButtonsNeverShowIsSkippedAfterTwelveScans) {
  rows({{.text = "张三 12345", .buttons = false, .card = SimCard{}}, {.text = "李四 12345", .card = SimCard{}}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(sim.timed_log(),
            "0.3 focus(main) 0.3 click(search) 0.3 clear(search) 0.3 type(search,12345) 2.1 move(370,328) "
            "4.5 move(370,388) 4.9 click(row2.button) 5.4 focus(card-1) 5.9 focus(card-1) 6.4 capture(card-1) "
            "6.4 close(card-1)");
}

TEST_F(QQLookup, CardTooLateForItsRowIsTakenByTheNextRowsWait) {
  rows({{.text = "张三 12345", .card = SimCard{.delay_s = 5.0}},
        {.text = "李四 12345", .card = SimCard{.opens = false}}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(sim.log(), std::string(TYPED) +
                           " move(370,328) click(row1.button) move(370,388) click(row2.button) focus(card-1) "
                           "focus(card-1) capture(card-1) close(card-1)");
}

TEST_F(QQLookup, CardOfAnotherQQProcessIsNeitherTakenNorClosed) {
  rows({{.text = "张三 12345", .card = SimCard{.pid = 999}}});
  EXPECT_EQ(failed_lookup(), "QQAutomationError: 未找到可打开的个人资料结果");
  EXPECT_EQ(sim.log(), std::string(TYPED) + " move(370,328) click(row1.button)");
  EXPECT_FALSE(qq.cards().at(0)->closed);
}

TEST_F(QQLookup, FindPanelGivesItsThreeOutcomes) {
  struct Case {
    SimFindPanel panel;
    CaptureOutcome outcome;
    const char* log_tail;
    int image_width;
  };
  const Case cases[] = {
      {{.rows = {{.text = "张三 12345", .card = SimCard{.kind = "person"}}}},
       {"个人资料已截图", "通过 QQ 查找面板查询 12345"},
       " click(row1) double_click(find-1.row1) focus(card-1) capture(card-1) close(card-1) close(find-1)",
       734},
      {{.rows = {{.text = "某某群 12345", .card = SimCard{.kind = "group", .width = 520}}}},
       {"群资料，非个人QQ", "通过 QQ 查找面板查询 12345"},
       " click(row1) double_click(find-1.row1) focus(card-1) capture(card-1) close(card-1) close(find-1)",
       520},
      {{.no_result = true, .rows = {{.text = "张三 12345", .card = SimCard{}}}},
       {"未找到相关资料", "QQ 查找面板未搜索到 12345"},
       " click(row1) focus(find-1) capture(find-1) close(find-1)",
       600},
  };
  for (const Case& c : cases) {
    platform::VirtualClock clock;
    platform::sim::SimDesktop sim{clock};
    sim.pauses = platform::sim::SimDesktop::Pauses::none();
    platform::sim::SimQQ qq{sim};
    qq.results_for("12345", {.rows = {{.text = "到查找面板找 12345", .find_panel = panel(c.panel)}}});
    QQAutomation automation(sim, clock, qq.handle());
    EXPECT_EQ(automation.query_and_capture("12345", shot), c.outcome);
    EXPECT_EQ(sim.log(), std::string(TYPED) + c.log_tail);
    EXPECT_EQ(load_rgb_image(shot).width, c.image_width);
  }
}

TEST_F(QQLookup, NothingListedFailsAfterThreeTypingTries) {
  EXPECT_EQ(failed_lookup(), "QQAutomationError: 未找到可打开的个人资料结果");
  EXPECT_EQ(sim.log(),
            "focus(main) click(search) clear(search) type(search,12345) click(search) clear(search) "
            "type(search,12345) click(search) clear(search) type(search,12345)");
  EXPECT_NEAR(clock.monotonic(), 6.9, 1e-9);
  EXPECT_FALSE(std::filesystem::exists(shot));
}

TEST_F(QQLookup, ThreeEmptyTriesSpendSixPointSixSecondsBeforeTheFindPanel) {
  // The rows come 2.0 s after each typing, just after each 1.8 s look.
  rows({{.text = "到查找面板找 12345", .find_panel = panel({.no_result = true})}}, 2.0);
  EXPECT_EQ(lookup(), (CaptureOutcome{"未找到相关资料", "QQ 查找面板未搜索到 12345"}));
  EXPECT_EQ(sim.timed_log(),
            "0.3 focus(main) 0.3 click(search) 0.3 clear(search) 0.3 type(search,12345) 2.5 click(search) "
            "2.5 clear(search) 2.5 type(search,12345) 4.7 click(search) 4.7 clear(search) 4.7 type(search,12345) "
            "6.9 click(row1) 9.1 focus(find-1) 9.6 capture(find-1) 9.6 close(find-1)");
}

TEST_F(QQLookup, SearchBoxMustLieInTheBandAndSpanHalfTheWindow) {
  struct Case {
    std::int64_t offset, width;
    const char* failure;
  };
  const char* no_box = "QQAutomationError: 找不到 QQ 搜索框，请确认正在使用 QQ 9.7.21.29280";
  const char* typed = "QQAutomationError: 未找到可打开的个人资料结果";
  for (const Case& c : {Case{95, 280, typed}, Case{165, 280, typed}, Case{94, 280, no_box}, Case{166, 280, no_box},
                        Case{120, 150, typed}, Case{120, 149, no_box}}) {
    qq.search_box().rect = {110, 100 + c.offset, 110 + c.width, 130 + c.offset};
    EXPECT_EQ(failed_lookup(), c.failure) << c.offset << " " << c.width;
  }
}

TEST_F(QQLookup, BoxNearestTheBandsMiddleWinsAndTheEarlierOneOnATie) {
  struct Case {
    std::int64_t first_offset, second_offset;
    const char* chosen;
  };
  for (const Case& c : {Case{130, 110, "search"}, Case{140, 121, "other"}}) {
    platform::VirtualClock clock;
    platform::sim::SimDesktop sim{clock};
    platform::sim::SimQQ qq{sim};
    qq.search_box().rect = {110, 100 + c.first_offset, 390, 130 + c.first_offset};
    sim.add_child(qq.main_window(), {.name = "other",
                                     .kind = platform::ControlKind::Edit,
                                     .rect = {110, 100 + c.second_offset, 390, 130 + c.second_offset}});
    QQAutomation automation(sim, clock, qq.handle());
    failure_of([&] { automation.query_and_capture("12345", shot); });
    EXPECT_EQ(sim.log().substr(0, sim.log().find(" clear")), std::string("focus(main) click(") + c.chosen + ")");
  }
}

TEST_F(QQLookup, CardSizeLimitsIncludeTheirBounds) {
  struct Case {
    std::int64_t width, height;
    const char* failure;
  };
  for (const Case& c : {Case{500, 350, ""}, Case{499, 350, "QQAutomationError: 未找到可打开的个人资料结果"},
                        Case{500, 349, "QQAutomationError: 未找到可打开的个人资料结果"}}) {
    platform::VirtualClock clock;
    platform::sim::SimDesktop sim{clock};
    platform::sim::SimQQ qq{sim};
    qq.results_for("12345", {.rows = {{.text = "张三 12345", .card = SimCard{.width = c.width, .height = c.height}}}});
    QQAutomation automation(sim, clock, qq.handle());
    EXPECT_EQ(failure_of([&] { automation.query_and_capture("12345", shot); }), c.failure)
        << c.width << "x" << c.height;
  }
}

TEST_F(QQLookup, ButtonMustLieWithinTheRowsVerticalSpan) {
  struct Case {
    std::int64_t top, bottom;
    const char* failure;
  };
  for (const Case& c : {Case{0, 0, ""}, Case{-1, 0, "QQAutomationError: 未找到可打开的个人资料结果"},
                        Case{0, 1, "QQAutomationError: 未找到可打开的个人资料结果"}}) {
    platform::VirtualClock clock;
    platform::sim::SimDesktop sim{clock};
    platform::sim::SimQQ qq{sim};
    qq.results_for(
        "12345", {.rows = {{.text = "张三 12345", .button_top = c.top, .button_bottom = c.bottom, .card = SimCard{}}}});
    QQAutomation automation(sim, clock, qq.handle());
    EXPECT_EQ(failure_of([&] { automation.query_and_capture("12345", shot); }), c.failure) << c.top << " " << c.bottom;
  }
}

TEST_F(QQLookup, AnyRowWithTheFindCharacterIsAnEntryAndOnlyTheLastIsClicked) {
  rows({{.text = "到查找 12345", .find_panel = panel({.no_result = true})},
        {.text = "找 12345", .buttons = false, .find_panel = panel({.no_result = true, .width = 510})}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"未找到相关资料", "QQ 查找面板未搜索到 12345"}));
  EXPECT_EQ(sim.log(), std::string(TYPED) + " move(370,388) click(row2) focus(find-1) capture(find-1) close(find-1)");
  EXPECT_EQ(load_rgb_image(shot).width, 510);
}

TEST_F(QQLookup, PanelAlreadyOpenBeforeTheClickIsNotAcceptedAndTheWaitRunsOut) {
  qq.open_find_panel(panel({.no_result = true}));
  rows({{.text = "到查找面板找 12345", .find_panel = panel({.no_result = true})}});
  EXPECT_EQ(failed_lookup(), "QQAutomationError: 未找到可打开的个人资料结果");
  EXPECT_EQ(sim.timed_log(),
            "0.3 focus(main) 0.3 click(search) 0.3 clear(search) 0.3 type(search,12345) 2.1 click(row1)");
  EXPECT_NEAR(clock.monotonic(), 8.1, 1e-9);
}

TEST_F(QQLookup, NewWindowIsThePanelOnlyWithItsExactTitleClassAndSize) {
  struct Case {
    SimFindPanel panel;
    const char* failure;
  };
  const char* none = "QQAutomationError: 未找到可打开的个人资料结果";
  const Case cases[] = {
      {{.no_result = true, .width = 500, .height = 350}, ""},
      {{.no_result = true, .width = 499, .height = 350}, none},
      {{.no_result = true, .width = 500, .height = 349}, none},
      {{.no_result = true, .title = "查找 "}, none},
      {{.no_result = true, .title = "QQ查找"}, none},
      {{.no_result = true, .class_name = "Other"}, none},
  };
  for (const Case& c : cases) {
    platform::VirtualClock clock;
    platform::sim::SimDesktop sim{clock};
    platform::sim::SimQQ qq{sim};
    qq.results_for("12345", {.rows = {{.text = "到查找面板找 12345", .find_panel = panel(c.panel)}}});
    QQAutomation automation(sim, clock, qq.handle());
    EXPECT_EQ(failure_of([&] { automation.query_and_capture("12345", shot); }), c.failure) << c.panel.title;
  }
}

TEST_F(QQLookup, PanelRowWhoseCardNeverOpensIsDoubleClickedTwiceBeforeTheDeadline) {
  rows({{.text = "到查找面板找 12345",
         .find_panel = panel({.rows = {{.text = "张三 12345", .card = SimCard{.opens = false}}}})}});
  EXPECT_EQ(failed_lookup(), "QQAutomationError: 未找到可打开的个人资料结果");
  EXPECT_EQ(sim.timed_log(),
            "0.3 focus(main) 0.3 click(search) 0.3 clear(search) 0.3 type(search,12345) 2.1 click(row1) "
            "4.3 double_click(find-1.row1) 8.6 double_click(find-1.row1) 12.9 close(find-1)");
  EXPECT_FALSE(std::filesystem::exists(shot));
}

TEST_F(QQLookup, FailedDoubleClickStillWaitsAndTheNextCycleTriesAgain) {
  rows({{.text = "到查找面板找 12345", .find_panel = panel({.rows = {{.text = "张三 12345", .card = SimCard{}}}})}});
  sim.fail_next(Op::DoubleClick, "find-1.row1");
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "通过 QQ 查找面板查询 12345"}));
  EXPECT_EQ(sim.timed_log(),
            "0.3 focus(main) 0.3 click(search) 0.3 clear(search) 0.3 type(search,12345) 2.1 click(row1) "
            "8.6 double_click(find-1.row1) 9.1 focus(card-1) 9.6 capture(card-1) 9.6 close(card-1) "
            "9.6 close(find-1)");
}

TEST_F(QQLookup, FailedClickOnTheEntryGivesUpAtOnce) {
  rows({{.text = "到查找面板找 12345", .find_panel = panel({.no_result = true})}});
  sim.fail_next(Op::Click, "row1");
  EXPECT_EQ(failed_lookup(), "QQAutomationError: 未找到可打开的个人资料结果");
  EXPECT_NEAR(clock.monotonic(), 2.1, 1e-9);
  EXPECT_TRUE(qq.panels().empty());
}

TEST_F(QQLookup, BoundWindowGoneOrUnreachableFailsTheLookup) {
  QQAutomation automation(sim, clock, qq.handle());
  sim.fail_next(Op::Exists, "main");
  try {
    automation.query_and_capture("12345", shot);
    FAIL() << "lookup succeeded";
  } catch (const QQAutomationError& error) {
    EXPECT_EQ(error_trace(std::current_exception()),
              "RuntimeError: 模拟故障：exists(main)\n\nThe above exception was the direct cause of the following "
              "exception:\n\nQQAutomationError: 无法访问绑定的 QQ 窗口");
  }
  sim.close(qq.main_window());
  double start = clock.monotonic();
  EXPECT_EQ(failure_of([&] { automation.query_and_capture("12345", shot); }),
            "QQAutomationError: 绑定的 QQ 窗口已经关闭");
  EXPECT_NEAR(clock.monotonic() - start, 0.5, 1e-9);
  EXPECT_EQ(sim.log(), "");
}

TEST_F(QQLookup, ConstructionReadsTheProcessOnceAndFailsForAHandleWithoutWindow) {
  QQAutomation automation(sim, clock, qq.handle());
  EXPECT_EQ(automation.main_window_handle, qq.handle());
  EXPECT_EQ(automation.process_id, 4242);
  EXPECT_THROW(QQAutomation(sim, clock, 0x7777), platform::DesktopError);
}

TEST_F(QQLookup, StaleCardsOfTheBoundProcessAreClosedFirst) {
  auto window = [&](std::string name, std::string title, std::int64_t pid, std::int64_t width, const char* text) {
    auto node = sim.add_window(
        {.name = name, .text = title, .class_name = "TXGuiFoundation", .rect = {0, 0, width, 400}, .pid = pid});
    sim.add_child(*node, {.name = name + ".text", .text = text});
  };
  window("stale", "资料卡", 4242, 600, "加为好友");
  window("stale-group", "资料卡", 4242, 600, "群主/管理员");
  window("other-account", "资料卡", 999, 600, "加为好友");
  window("no-markers", "资料卡", 4242, 600, "群主");
  window("titled-qq", "QQ", 4242, 600, "加为好友");
  window("narrow", "资料卡", 4242, 499, "加为好友");
  EXPECT_EQ(failed_lookup(), "QQAutomationError: 未找到可打开的个人资料结果");
  EXPECT_EQ(sim.log().substr(0, sim.log().find(" focus(main)")), "close(stale) close(stale-group)");
}

TEST_F(QQLookup, PersonCardsComeBeforeGroupCardsKeepingTheirOrder) {
  for (auto [name, text] : {std::pair{"group-1", "申请加群"}, std::pair{"person-1", "加为好友"},
                            std::pair{"group-2", "群介绍"}, std::pair{"person-2", "添加好友"}}) {
    auto node = sim.add_window(
        {.name = name, .text = "资料卡", .class_name = "TXGuiFoundation", .rect = {0, 0, 600, 400}, .pid = 4242});
    sim.add_child(*node, {.name = std::string(name) + ".text", .text = text});
  }
  EXPECT_EQ(failed_lookup(), "QQAutomationError: 未找到可打开的个人资料结果");
  EXPECT_EQ(sim.log().substr(0, sim.log().find(" focus(main)")),
            "close(person-1) close(person-2) close(group-1) close(group-2)");
}

TEST_F(QQLookup, RefusedFocusOfANewCardIsSwallowedAndSkipsNothingElse) {
  rows({{.text = "张三 12345", .card = SimCard{}}});
  sim.fail_next(Op::SetFocus, "card-1");
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(sim.timed_log(),
            "0.3 focus(main) 0.3 click(search) 0.3 clear(search) 0.3 type(search,12345) 2.1 move(370,328) "
            "2.5 click(row1.button) 3.5 focus(card-1) 4 capture(card-1) 4 close(card-1)");
}

TEST_F(QQLookup, RefusedFocusOfTheMainWindowAfterAGroupCardIsSwallowed) {
  rows({{.text = "某某群 12345", .card = SimCard{.kind = "group"}}, {.text = "张三 12345", .card = SimCard{}}});
  sim.at(3.6, [&] { sim.fail_next(Op::SetFocus, "main"); });
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(sim.log(), std::string(TYPED) +
                           " move(370,328) click(row1.button) focus(card-1) focus(card-1) capture(card-1) "
                           "close(card-1) move(370,388) click(row2.button) focus(card-2) focus(card-2) "
                           "capture(card-2) close(card-2)");
}

TEST_F(QQLookup, FailedCaptureLeavesTheCardOpenForTheNextLookupToClose) {
  rows({{.text = "张三 12345", .card = SimCard{}}});
  sim.fail_next(Op::Capture, "card-1");
  EXPECT_EQ(failed_lookup(), "RuntimeError: 模拟故障：capture(card-1)");
  EXPECT_FALSE(qq.cards().at(0)->closed);
  failed_lookup("67890");
  EXPECT_TRUE(qq.cards().at(0)->closed);
  EXPECT_EQ(sim.log().substr(sim.log().find("type(search,12345) move")),
            "type(search,12345) move(370,328) click(row1.button) focus(card-1) focus(card-1) close(card-1) "
            "focus(main) click(search) clear(search) type(search,67890) click(search) clear(search) "
            "type(search,67890) click(search) clear(search) type(search,67890)");
}

TEST_F(QQLookup, CardWithNothingToCopyFailsAfterMakingTheFolder) {
  rows({{.text = "张三 12345", .card = SimCard{}}});
  sim.at(3.2, [&] { qq.cards().at(0)->rect = {500, 150, 1234, 150}; });
  EXPECT_EQ(failed_lookup(), "QQAutomationError: QQ 窗口没有可捕获图像");
  EXPECT_TRUE(std::filesystem::is_directory(shot.parent_path()));
  EXPECT_FALSE(std::filesystem::exists(shot));
}

TEST_F(QQLookup, LayerFailuresLeaveTheLookupUnchanged) {
  struct Case {
    Op op;
    const char* target;
    const char* failure;
  };
  for (const Case& c : {
           Case{Op::Rectangle, "row1", "RuntimeError: 模拟故障：rectangle(row1)"},
           Case{Op::Click, "row1.button", "RuntimeError: 模拟故障：click(row1.button)"},
           Case{Op::MovePointer, "", "RuntimeError: 模拟故障：move_pointer()"},
           Case{Op::Type, "search", "RuntimeError: 模拟故障：type(search)"},
           Case{Op::SetFocus, "main", "RuntimeError: 模拟故障：set_focus(main)"},
           Case{Op::Descendants, "main", "QQAutomationError: 找不到 QQ 搜索框，请确认正在使用 QQ 9.7.21.29280"},
       }) {
    platform::VirtualClock clock;
    platform::sim::SimDesktop sim{clock};
    platform::sim::SimQQ qq{sim};
    qq.results_for("12345", {.rows = {{.text = "张三 12345", .card = SimCard{}}}});
    sim.fail_next(c.op, c.target);
    QQAutomation automation(sim, clock, qq.handle());
    EXPECT_EQ(failure_of([&] { automation.query_and_capture("12345", shot); }), c.failure);
  }
}

TEST_F(QQLookup, MemoryRunningOutPassesThroughEveryGuardedStep) {
  const SimRow person{.text = "张三 12345", .card = SimCard{}};
  const SimRow group{.text = "某某群 12345", .card = SimCard{.kind = "group"}};
  const SimRow entry{.text = "到查找面板找 12345", .find_panel = panel({.rows = {person}})};
  struct Case {
    std::vector<SimRow> rows;
    Op op;
    const char* target;
    int skip;
  };
  const Case cases[] = {
      {{person}, Op::Exists, "main", 0},             // the binding check
      {{person}, Op::Rectangle, "card-1", 0},        // one window's card tests
      {{person}, Op::Descendants, "card-1", 0},      // the walk over a card's texts
      {{person}, Op::SetFocus, "card-1", 0},         // focusing a card just found
      {{person}, Op::SetFocus, "card-1", 1},         // focusing before the screen copy
      {{person}, Op::PostClose, "card-1", 0},        // closing a card
      {{group, person}, Op::SetFocus, "main", 1},    // focusing the main window after a group card
      {{entry}, Op::Click, "row1", 0},               // the click on the find-panel entry
      {{entry}, Op::Rectangle, "find-1", 0},         // one window's tests in the panel wait
      {{entry}, Op::DoubleClick, "find-1.row1", 0},  // the double-click on the panel's row
  };
  for (const Case& c : cases) {
    platform::VirtualClock clock;
    platform::sim::SimDesktop sim{clock};
    platform::sim::SimQQ qq{sim};
    qq.results_for("12345", {.rows = c.rows});
    QQAutomation automation(sim, clock, qq.handle());
    sim.fail_next(c.op, c.target, 1, c.skip, std::make_exception_ptr(std::bad_alloc()));
    EXPECT_EQ(failure_of([&] { automation.query_and_capture("12345", shot); }), "MemoryError: ")
        << c.target << " " << c.skip;
  }
}

TEST_F(QQLookup, TypingIntoADisabledSearchBoxFails) {
  qq.search_box().enabled = false;
  EXPECT_EQ(failed_lookup(), "RuntimeError: 元素不可见或未启用，无法输入：search");
}

TEST_F(QQLookup, SearchBoxGoneAtTheFirstTryGoesStraightToTheFindPanel) {
  rows({{.text = "张三 12345", .card = SimCard{}}});
  // The check before typing finds the box; the first try's look-up cannot list the window.
  sim.fail_next(Op::Descendants, "main", 1, 1);
  EXPECT_EQ(failed_lookup(), "QQAutomationError: 未找到可打开的个人资料结果");
  EXPECT_EQ(sim.log(), "focus(main)");
}

TEST_F(QQLookup, LayerPausesRunOnTheSameVirtualClock) {
  sim.pauses = {};
  rows({{.text = "张三 12345", .card = SimCard{}}});
  lookup();
  EXPECT_EQ(sim.timed_log(),
            "0.3 focus(main) 0.3 click(search) 0.4 clear(search) 0.42 type(search,12345) 2.27 move(370,328) "
            "2.57 click(row1.button) 3.17 focus(card-1) 3.67 focus(card-1) 4.17 capture(card-1) 4.17 close(card-1)");
}

TEST(ClassifyProfileText, GroupMarkersWinOverPersonMarkers) {
  struct Case {
    const char* text;
    const char* kind;
  };
  for (const Case& c : {Case{"", "unknown"}, Case{"昵称\n加为好友", "person"}, Case{"添加好友", "person"},
                        Case{"申请加群", "group"}, Case{"群介绍\n加为好友", "group"}, Case{"x群主/管理员x", "group"},
                        Case{"群主\n管理员", "unknown"}, Case{"加为 好友", "unknown"}}) {
    EXPECT_EQ(classify_profile_text(c.text), c.kind) << c.text;
  }
}

}  // namespace
}  // namespace varnholt
