// The Windows backend's decisions, checked without Windows.
#include "varnholt/platform/desktop_rules.hpp"

#include <gtest/gtest.h>

namespace varnholt::platform::rules {
namespace {

// A single loop checks the whole table, and the streamed id tells which row failed. Three ids
// share Button and two share ListItem, while an id the rule does not know, such as 0, falls to
// Other.
TEST(DesktopRules, ControlTypesMapOntoTheKindsTheAutomationTellsApart) {
  struct Case {
    std::int32_t id;
    ControlKind kind;
  };
  for (const Case& c : {Case{50004, ControlKind::Edit}, Case{50007, ControlKind::ListItem},
                        Case{50029, ControlKind::ListItem}, Case{50000, ControlKind::Button},
                        Case{50002, ControlKind::Button}, Case{50013, ControlKind::Button},
                        Case{50020, ControlKind::Other},  // Text
                        Case{50032, ControlKind::Other},  // Window
                        Case{0, ControlKind::Other}}) {
    EXPECT_EQ(control_kind_for(c.id), c.kind) << c.id;
  }
}

TEST(DesktopRules, TheTextPatternServesOnlyElementsWithAClassName) {
  EXPECT_FALSE(reads_text_pattern(""));
  EXPECT_TRUE(reads_text_pattern("Edit"));
  // With a class name present, a document text wins over the element's name.
  EXPECT_EQ(element_text("Edit", "12345", "搜索"), "12345");
  EXPECT_EQ(element_text("Edit", "", "搜索"), "");  // an empty document is the text
  // No document at all (nullopt) falls back to the name, unlike the empty document above, which
  // stays empty.
  EXPECT_EQ(element_text("Edit", std::nullopt, "搜索"), "搜索");
  // Without a class name the document text is passed over even though one is supplied.
  EXPECT_EQ(element_text("", "ignored", "昵称"), "昵称");
}

TEST(DesktopRules, TheWindowSearchWantsExactClassAndTextOnAVisibleWindowThatAnswered) {
  WindowFacts qq{.class_name = "TXGuiFoundation", .text = "QQ", .visible = true};
  EXPECT_TRUE(window_matches(qq, "TXGuiFoundation", "QQ"));
  // Each of these differs from the match in one respect: a trailing space, the case of the text,
  // the case of the class, visibility, or a window that gave no text.
  for (WindowFacts other : {WindowFacts{"TXGuiFoundation", "QQ ", true}, WindowFacts{"TXGuiFoundation", "qq", true},
                            WindowFacts{"txguifoundation", "QQ", true}, WindowFacts{"TXGuiFoundation", "QQ", false},
                            WindowFacts{"TXGuiFoundation", std::nullopt, true}}) {
    EXPECT_FALSE(window_matches(other, "TXGuiFoundation", "QQ")) << other.class_name << "/" << other.text.value_or("-");
  }
  EXPECT_TRUE(window_matches({"TXGuiFoundation", "", true}, "TXGuiFoundation", ""));
  // Looking for empty text still needs an answer: "" matches "", but nullopt does not.
  EXPECT_FALSE(window_matches({"TXGuiFoundation", std::nullopt, true}, "TXGuiFoundation", ""));
}

TEST(DesktopRules, AMinimisedWindowReportsThePlaceItReturnsTo) {
  Rect parked{-32000, -32000, -31840, -31972};
  Rect normal{100, 50, 420, 690};
  // A window that is not minimised reports its actual rectangle, and the normal one is ignored.
  EXPECT_EQ(reported_window_rect(false, {10, 20, 30, 40}, normal, 0, 0), (Rect{10, 20, 30, 40}));
  // The parked rectangle lies far off screen and is useless as a position, so the normal one is
  // reported. That one is relative to the workspace, so the origin is added to both corners: with
  // (48, 30), left 100 becomes 148 and bottom 690 becomes 720.
  EXPECT_EQ(reported_window_rect(true, parked, normal, 0, 0), normal);
  // A taskbar on the left or top moves the workspace origin.
  EXPECT_EQ(reported_window_rect(true, parked, normal, 48, 30), (Rect{148, 80, 468, 720}));
}

TEST(DesktopRules, ClicksLandOnTheCentreWithHalvesTruncatedTowardZero) {
  EXPECT_EQ(click_point({110, 120, 131, 141}), (std::pair<std::int64_t, std::int64_t>{120, 130}));
  EXPECT_EQ(click_point({0, 0, 1, 1}), (std::pair<std::int64_t, std::int64_t>{0, 0}));
  // The halved size is what gets truncated, not the sum of the edges: the width is 21, so x is -31
  // + 10 = -21, while halving -41 would give -20. For y, -10 + 10 = 0.
  EXPECT_EQ(click_point({-31, -10, -10, 11}), (std::pair<std::int64_t, std::int64_t>{-21, 0}));
}

TEST(DesktopRules, AbsoluteInputCoordinatesMapBackOntoTheSamePixel) {
  // The extent of 3 makes rounding errors visible. Pixel 1 maps back only from values 21846 to
  // 43690, so a plain 65536 / 3 rounded down to 21845 would land on pixel 0.
  for (std::int64_t extent : {1280, 1920, 2560 + 1920, 3}) {
    for (std::int64_t origin : {0, -1920}) {
      for (std::int64_t offset : {std::int64_t{0}, std::int64_t{1}, extent / 2, extent - 1}) {
        // The origin is subtracted before scaling, so a virtual screen that begins at -1920 gives
        // the same values as one that begins at 0.
        std::int32_t value = absolute_input_coordinate(origin + offset, origin, extent);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 65535);
        EXPECT_EQ(value * extent / 65536, offset) << "extent " << extent << " offset " << offset;
      }
    }
  }
  // Points off the virtual screen are held at its edges, as the system holds the cursor.
  EXPECT_EQ(absolute_input_coordinate(-5, 0, 1280), 0);
  // Any point past the right edge gives the value of the last pixel, 1279, not of 1280.
  EXPECT_EQ(absolute_input_coordinate(5000, 0, 1280), absolute_input_coordinate(1279, 0, 1280));
}

TEST(DesktopRules, AClickWaitsForTheUsersPointerToRestButNotForever) {
  EXPECT_DOUBLE_EQ(click_idle_wait_s(600, 500, 0.0), 0.0);
  // The idle time must exceed the threshold, so at exactly 500 ms one more millisecond is due;
  // from 0 ms the wait is 501 ms.
  EXPECT_DOUBLE_EQ(click_idle_wait_s(500, 500, 0.0), 0.001);
  EXPECT_DOUBLE_EQ(click_idle_wait_s(0, 500, 0.0), 0.501);
  // The third argument is the time already waited, and what is left of the cap limits the next
  // wait.
  EXPECT_DOUBLE_EQ(click_idle_wait_s(0, 500, 1.8), CLICK_IDLE_CAP_S - 1.8);
  EXPECT_DOUBLE_EQ(click_idle_wait_s(0, 500, CLICK_IDLE_CAP_S), 0.0);
  // A hand that never rests: the waits add up to the cap and stop.
  double waited = 0.0;
  // The running total is passed back in on each turn. Uncapped, 100 waits of 0.501 s would come to
  // 50.1 s.
  for (int i = 0; i < 100; ++i) waited += click_idle_wait_s(0, 500, waited);
  EXPECT_DOUBLE_EQ(waited, CLICK_IDLE_CAP_S);
}

TEST(DesktopRules, ScreenCopyRowsBecomeUnpaddedRgbTopToBottom) {
  // A row is three bytes per pixel rounded up to a multiple of four: 3 becomes 4, 12 stays 12 and
  // 15 becomes 16.
  EXPECT_EQ(dib_row_bytes(1), 4);
  EXPECT_EQ(dib_row_bytes(4), 12);
  EXPECT_EQ(dib_row_bytes(5), 16);
  // Two rows of one pixel each, padded to 4 bytes: blue-green-red on top, then a grey.
  const std::uint8_t bits[] = {1, 2, 3, 0, 9, 8, 7, 0};
  // The fourth byte of each row is padding and is dropped, and the colour order is reversed, so 1,
  // 2, 3 becomes 3, 2, 1.
  EXPECT_EQ(rgb_from_dib(bits, 1, 2, true), (RgbImage{1, 2, {3, 2, 1, 7, 8, 9}}));
  // With the flag false the stored rows run bottom to top, so the last stored row comes out first.
  EXPECT_EQ(rgb_from_dib(bits, 1, 2, false), (RgbImage{1, 2, {7, 8, 9, 3, 2, 1}}));
}

TEST(DesktopRules, AProgramStartsWithItsPathQuotedAsTheWholeCommandLine) {
  // Unquoted, Windows could take the path to end at its first space. The quotes are added whether
  // or not the path has spaces, as the second path shows.
  EXPECT_EQ(program_command_line(R"(C:\Program Files (x86)\Tencent\QQ\Bin\QQ.exe)"),
            R"("C:\Program Files (x86)\Tencent\QQ\Bin\QQ.exe")");
  EXPECT_EQ(program_command_line("D:\\软件\\QQ.exe"), "\"D:\\软件\\QQ.exe\"");
}

}  // namespace
}  // namespace varnholt::platform::rules
