#include "varnholt/models.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "varnholt/version.hpp"

namespace varnholt {
namespace {

TEST(CaptureResult, DefaultsLeaveTextsEmptyAndRecognitionUnrun) {
  CaptureResult result{.index = 3, .qq = "12345", .status = "查询失败"};
  EXPECT_EQ(result.as_dict().dump(),
            R"({"index":3,"qq":"12345","status":"查询失败","screenshot_file":"","screenshot_path":"","remark":"",)"
            R"("error":"","checked_at":"","icon_details":"","icon_confidence_details":"","confirmed_icon_count":0,)"
            R"("pending_icon_count":0,"recognition_status":"未识别","recognition_error":""})");
}

TEST(CaptureResult, PositionalValuesFillTheLeadingFieldsInOrder) {
  CaptureResult result{1, "10001", "个人资料已截图", "10001.png", "/b/screenshots/10001.png"};
  EXPECT_EQ(result.screenshot_file, "10001.png");
  EXPECT_EQ(result.screenshot_path, "/b/screenshots/10001.png");
  EXPECT_EQ(result.remark, "");
}

TEST(QQWindowInfo, LabelWritesPidAndPositionWithFullWidthPunctuation) {
  struct Case {
    std::int64_t pid, left, top;
    const char* label;
  };
  for (const Case& c : {Case{1234, 100, 200, "QQ 窗口（PID 1234，位置 100,200）"},
                        Case{1234, -1920, 0, "QQ 窗口（PID 1234，位置 -1920,0）"},
                        Case{7, 0, -5, "QQ 窗口（PID 7，位置 0,-5）"}}) {
    QQWindowInfo window{.pid = c.pid, .handle = 99, .title = "QQ", .left = c.left, .top = c.top, .width = 300,
                        .height = 600};
    EXPECT_EQ(window.label(), c.label);
  }
}

TEST(QQWindowInfo, EqualityAndHashCoverEveryField) {
  QQWindowInfo a{1, 2, "QQ", 3, 4, 5, 6};
  QQWindowInfo same{1, 2, "QQ", 3, 4, 5, 6};
  QQWindowInfo other_title{1, 2, "QQ2", 3, 4, 5, 6};
  EXPECT_EQ(a, same);
  EXPECT_NE(a, other_title);
  std::unordered_set<QQWindowInfo> windows{a, same, other_title};
  EXPECT_EQ(windows.size(), 2u);
}

TEST(CaptureOutcome, ServesAsKeyAndRemarkDefaultsEmpty) {
  std::unordered_set<CaptureOutcome> outcomes{{"未找到相关资料"}, {"未找到相关资料", ""}, {"未找到相关资料", "x"}};
  EXPECT_EQ(outcomes.size(), 2u);
}

TEST(ImportSummary, EmptyListIsValid) {
  ImportSummary summary{};
  EXPECT_TRUE(summary.numbers.empty());
  EXPECT_EQ(summary, (ImportSummary{{}, 0, 0}));
}

TEST(Version, IsTheReleaseText) { EXPECT_EQ(version, "1.3.0"); }

}  // namespace
}  // namespace varnholt
