// The edges of the number lookup where one misread rule gives a plausible but wrong result: what a card's
// text is and which windows count as cards, odd sizes, the guards that let a scan go on, the markers of a
// find entry, which card or panel is taken when there are two, and rows that come late.
#include <gtest/gtest.h>

#include "qq_lookup_fixture.hpp"
#include "varnholt/rgb_image_file.hpp"

namespace varnholt {
namespace {

using platform::sim::Node;
using platform::sim::Op;
using platform::sim::SimCard;
using platform::sim::SimFindPanel;
using platform::sim::SimResults;
using platform::sim::SimRow;
using testing::panel;
using testing::QQLookup;
using testing::QQScene;
using testing::solid;
using testing::TYPED;

constexpr const char* NOTHING_OPENED = "QQAutomationError: 未找到可打开的个人资料结果";

// What the lookup closed before it focused the main window: the cards it took for stale.
std::string closed_first(const std::string& log) { return log.substr(0, log.find("focus(main)")); }

TEST_F(QQLookup, CardTextIsItsOwnAndEveryDescendantsTextOnSeparateLines) {
  struct Case {
    const char* title;
    std::vector<const char*> texts;
    const char* grandchild;
    const char* class_name;
    const char* closed;
  };
  const Case cases[] = {
      {"加为好友", {}, nullptr, "TXGuiFoundation", "close(card) "},              // the window's own text counts
      {"资料卡", {"", "申请加群"}, nullptr, "TXGuiFoundation", "close(card) "},  // empty texts stay in place
      {"资料卡", {"昵称"}, "群主/管理员", "TXGuiFoundation", "close(card) "},    // at any depth
      {"资料卡", {"申请", "加群"}, nullptr, "TXGuiFoundation", ""},              // a marker never spans two texts
      {"群介", {"绍"}, nullptr, "TXGuiFoundation", ""},                          // nor the title and a text
      {"资料卡", {"加为好友"}, nullptr, "Other", ""},                            // only QQ's window class
      {"资料卡", {"加为好友"}, nullptr, "TXGuiFoundation ", ""},                 // exactly
  };
  for (const Case& c : cases) {
    QQScene scene;
    auto card = scene.sim.add_window(
        {.name = "card", .text = c.title, .class_name = c.class_name, .rect = {0, 0, 600, 400}, .pid = 4242});
    std::shared_ptr<Node> last;
    for (const char* text : c.texts) last = scene.sim.add_child(*card, {.name = "card.text", .text = text});
    if (c.grandchild) scene.sim.add_child(*last, {.name = "card.inner", .text = c.grandchild});
    EXPECT_EQ(scene.failed_lookup(shot), NOTHING_OPENED) << c.title;
    EXPECT_EQ(closed_first(scene.sim.log()), c.closed) << c.title << " " << c.class_name;
  }
}

TEST_F(QQLookup, BoundMainWindowIsNeverACardWhateverItsTitle) {
  QQScene scene({100, 100, 700, 800});
  scene.qq.main_window().text = "张三";
  scene.sim.add_child(scene.qq.main_window(), {.name = "nickname", .text = "加为好友"});
  EXPECT_EQ(scene.failed_lookup(shot), NOTHING_OPENED);
  EXPECT_EQ(closed_first(scene.sim.log()), "");
}

TEST_F(QQLookup, SearchBoxOfAnOddWidthWindowMustReachHalfItsRealWidth) {
  const char* no_box = "QQAutomationError: 找不到 QQ 搜索框，请确认正在使用 QQ 9.7.21.29280";
  for (auto [width, failure] : {std::pair{400, no_box}, std::pair{401, NOTHING_OPENED}}) {
    QQScene scene({100, 100, 901, 800});  // 801 wide: half is 400.5
    scene.qq.search_box().rect = {110, 220, 110 + width, 250};
    EXPECT_EQ(scene.failed_lookup(shot), failure) << width;
  }
}

TEST_F(QQLookup, FailedFocusBeforeTheScreenCopySkipsItsWait) {
  rows({{.text = "张三 12345", .card = SimCard{}}});
  sim.fail_next(Op::SetFocus, "card-1", 1, 1);  // the focus on finding the card works, the one before the copy not
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(sim.timed_log(),
            "0.3 focus(main) 0.3 click(search) 0.3 clear(search) 0.3 type(search,12345) 2.1 move(370,328) "
            "2.5 click(row1.button) 3 focus(card-1) 3.5 capture(card-1) 3.5 close(card-1)");
}

TEST_F(QQLookup, FailedCloseIsSwallowedForStaleAndCapturedCardsAlike) {
  for (const char* name : {"stale-1", "stale-2"}) {
    auto card = sim.add_window(
        {.name = name, .text = "资料卡", .class_name = "TXGuiFoundation", .rect = {0, 0, 600, 400}, .pid = 4242});
    sim.add_child(*card, {.name = std::string(name) + ".text", .text = "加为好友"});
  }
  sim.fail_next(Op::PostClose, "stale-1");
  EXPECT_EQ(failed_lookup(), NOTHING_OPENED);
  EXPECT_EQ(closed_first(sim.log()), "close(stale-2) ");

  QQScene scene;
  scene.qq.results_for("12345", {.rows = {{.text = "张三 12345", .card = SimCard{}}}});
  scene.sim.fail_next(Op::PostClose, "card-1");
  EXPECT_EQ(scene.lookup(shot), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"}));
  EXPECT_EQ(scene.sim.log(),
            std::string(TYPED) + " move(370,328) click(row1.button) focus(card-1) focus(card-1) capture(card-1)");
}

TEST_F(QQLookup, WindowWhoseReadsFailIsPassedOverByTheCardAndPanelScans) {
  auto add_card = [&](const char* name) {
    auto card = sim.add_window(
        {.name = name, .text = "资料卡", .class_name = "TXGuiFoundation", .rect = {0, 0, 600, 400}, .pid = 4242});
    sim.add_child(*card, {.name = std::string(name) + ".text", .text = "加为好友"});
  };
  add_card("broken");
  add_card("stale");
  sim.fail_next(Op::Rectangle, "broken", 1000);
  rows({{.text = "到查找面板找 12345", .find_panel = panel({.no_result = true})}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"未找到相关资料", "QQ 查找面板未搜索到 12345"}));
  EXPECT_EQ(sim.log(),
            "close(stale) " + std::string(TYPED) + " click(row1) focus(find-1) capture(find-1) close(find-1)");
}

TEST_F(QQLookup, RowsAreListItemsWhoseTextHoldsTheNumberAnywhere) {
  // A text element that shows the number is no row; a list item that shows a longer number is one.
  sim.add_child(qq.main_window(), {.name = "hint", .text = "12345", .rect = {110, 700, 390, 756}});
  rows({{.text = "李四 123456", .buttons = false}});
  EXPECT_EQ(failed_lookup(), NOTHING_OPENED);
  EXPECT_EQ(sim.log(), std::string(TYPED) + " move(370,328)");
}

TEST_F(QQLookup, HoverPointIsHalfwayDownTheRowButAtLeastOnePixel) {
  for (auto [height, move] :
       {std::pair{41, "move(370,320)"}, std::pair{1, "move(370,301)"}, std::pair{0, "move(370,301)"}}) {
    QQScene scene;
    scene.qq.results_for("12345", {.rows = {{.text = "张三 12345", .height = height}}});
    EXPECT_EQ(scene.failed_lookup(shot), NOTHING_OPENED);
    std::string log = scene.sim.log();
    EXPECT_EQ(log.substr(0, log.find(')', log.find("move(")) + 1), std::string(TYPED) + " " + move) << height;
  }
}

TEST_F(QQLookup, EveryFindPanelMarkerKeepsARowFromBeingOpenedDirectly) {
  for (const char* marker : {"到查找面板找", "到查找", "查找更多"}) {
    QQScene scene;
    scene.qq.results_for("12345", {.rows = {{.text = std::string(marker) + " 12345",
                                             .card = SimCard{},
                                             .find_panel = panel({.no_result = true})}}});
    EXPECT_EQ(scene.lookup(shot), (CaptureOutcome{"未找到相关资料", "QQ 查找面板未搜索到 12345"})) << marker;
    EXPECT_EQ(scene.sim.log(), std::string(TYPED) + " click(row1) focus(find-1) capture(find-1) close(find-1)")
        << marker;
  }
}

TEST_F(QQLookup, FindPanelTakesAPersonsCardBeforeAGroupsCardOpenAtTheSamePoll) {
  sim.at(1.0, [&] {
    auto group = sim.add_window({.name = "group-card",
                                 .text = "资料卡",
                                 .class_name = "TXGuiFoundation",
                                 .rect = {0, 0, 600, 400},
                                 .pid = 4242});
    sim.add_child(*group, {.name = "group-card.text", .text = "群介绍"});
  });
  rows({{.text = "到查找面板找 12345",
         .find_panel = panel({.rows = {{.text = "张三 12345", .card = SimCard{.delay_s = 0}}}})}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"个人资料已截图", "通过 QQ 查找面板查询 12345"}));
  EXPECT_EQ(sim.log(), std::string(TYPED) +
                           " click(row1) double_click(find-1.row1) focus(card-1) capture(card-1) close(card-1) "
                           "close(find-1)");
}

TEST_F(QQLookup, OfTwoNewPanelsFoundInOneScanTheFirstListedIsTaken) {
  rows({{.text = "到查找面板找 12345", .find_panel = panel({.delay_s = 0.4, .no_result = true})}});
  // The entry is clicked at 2.1 s: find-1 opens at 2.5 s, find-2 at 2.55 s, and the scan at 2.6 s sees both.
  sim.at(2.55, [&] { qq.open_find_panel(panel({.no_result = true, .width = 510})); });
  EXPECT_EQ(lookup(), (CaptureOutcome{"未找到相关资料", "QQ 查找面板未搜索到 12345"}));
  EXPECT_EQ(sim.log(), std::string(TYPED) + " click(row1) focus(find-1) capture(find-1) close(find-1)");
  EXPECT_EQ(load_rgb_image(shot).width, 600);
}

TEST_F(QQLookup, AfterOnlyGroupCardsTheFileHoldsTheLastOneCaptured) {
  rows({{.text = "某某群 12345", .card = SimCard{.kind = "group", .image = solid(734, 534, 10)}},
        {.text = "另一群 12345", .card = SimCard{.kind = "group", .image = solid(734, 534, 90)}}});
  EXPECT_EQ(lookup(), (CaptureOutcome{"群资料，非个人QQ", "号码 12345 只匹配到 QQ 群资料"}));
  EXPECT_EQ(load_rgb_image(shot), solid(734, 534, 90));
}

TEST_F(QQLookup, RowsListedOnlyOnTheSecondOrThirdTypingTryAreFound) {
  for (int ignored_tries : {1, 2}) {
    QQScene scene;
    scene.qq.results_for("12345",
                         {.rows = {{.text = "张三 12345", .card = SimCard{}}}, .ignored_tries = ignored_tries});
    EXPECT_EQ(scene.lookup(shot), (CaptureOutcome{"个人资料已截图", "资料卡截图对应 QQ 号：12345"})) << ignored_tries;
    std::string log = scene.sim.log();
    int typings = 0;
    for (size_t at = log.find("type(search,12345)"); at != std::string::npos; at = log.find("type(search", at + 1)) {
      ++typings;
    }
    EXPECT_EQ(typings, ignored_tries + 1);
  }
}

}  // namespace
}  // namespace varnholt
