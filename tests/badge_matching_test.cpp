#include "varnholt/badge_matching.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "recognition_fixtures.hpp"
#include "test_support.hpp"

namespace varnholt {
namespace {

using testing::shipped_template;
using testing::solid;

Template make_template(const std::string& id, const std::string& name, const cv::Mat& image) {
  return Template{id, name, "", image};
}

std::string describe(const IconMatch& match) {
  return std::to_string(match.order) + " " + match.name + " " + match.status + " " + match.candidate;
}

TEST(MatchPatch, PatchEqualToTheOnlyTemplateIsConfirmedWithFullConfidence) {
  cv::Mat diamond = shipped_template("yellow_diamond_01.png");
  IconMatch match = match_patch({make_template("yellow", "黄钻", diamond)}, {}, diamond, 3);
  EXPECT_EQ(match, (IconMatch{3, "黄钻", 1.0, "已确认", "黄钻"}));
}

TEST(MatchPatch, ScoresCombinePixelCorrelationAndHash) {
  struct Case {
    cv::Vec3b patch, reference;
    double confidence;
    const char* status;
  };
  // Uniform images: both hashes are 0 (hash score 1) and the correlation routine gives 1 for a template
  // without variance, so only the pixel score moves.
  for (const Case& c : {Case{{10, 10, 10}, {20, 20, 20}, 0.9946666666666666, "已确认"},  // mse 100
                        Case{{0, 0, 0}, {200, 200, 200}, 0.2, "未知"},                   // mse 40000: pixel score 0
                        Case{{0, 0, 0}, {0, 0, 150}, 0.6, "未知"},                       // mse 7500: pixel score 0.5
                        Case{{0, 0, 0}, {0, 0, 105}, 0.804, "待复核"}}) {                // mse 3675: 0.755
    IconMatch match =
        match_patch({make_template("a", "甲", solid(21, 27, c.reference))}, {}, solid(21, 27, c.patch), 1);
    EXPECT_NEAR(match.confidence, c.confidence, 1e-9) << c.reference;
    EXPECT_EQ(match.status, c.status) << c.reference;
    EXPECT_EQ(match.candidate, "甲");
  }
}

TEST(MatchPatch, CorrelationTakesThePatchAsImageAndHashesTheGreyReference) {
  // Left half black, right half mid grey: the hash of its 9 x 8 copy has the bits of columns 3 and 4 set in
  // every row (16 bits), and a uniform grey between the halves differs from it by 77 in every channel.
  cv::Mat split = solid(16, 20, {0, 0, 0});
  split(cv::Rect(8, 0, 8, 20)).setTo(cv::Scalar(154, 154, 154));
  const cv::Mat uniform = solid(16, 20, {77, 77, 77});
  cv::Mat split_gray;
  cv::cvtColor(split, split_gray, cv::COLOR_BGR2GRAY);
  ASSERT_EQ(_difference_hash(split_gray), 0x1818181818181818u);
  struct Case {
    cv::Mat patch, reference;
    double confidence;
  };
  // Pixel score 1 - 5929 / 15000 in both; the hash score is 0.75. The correlation routine gives 0 when the
  // image is uniform (lifted by the pixel score) and 1 when the template is.
  for (const Case& c : {Case{uniform, split, 0.61926}, Case{split, uniform, 0.6587866666666667}}) {
    IconMatch match = match_patch({make_template("a", "甲", c.reference)}, {}, c.patch, 1);
    EXPECT_NEAR(match.confidence, c.confidence, 1e-12);
    EXPECT_EQ(describe(match), "1 未知图标 未知 甲");
  }
}

TEST(MatchPatch, NoTemplateGivesUnknownWithoutCandidate) {
  EXPECT_EQ(match_patch({}, {}, solid(21, 27, {0, 0, 0}), 2), (IconMatch{2, "未知图标", 0.0, "未知", ""}));
}

TEST(MatchPatch, TiedIconsAreNotConfirmedAndTheEarlierIconIsTheCandidate) {
  cv::Mat diamond = shipped_template("yellow_diamond_01.png");
  std::vector<Template> templates{make_template("b", "乙", shipped_template("flame_01.png")),
                                  make_template("yellow", "黄钻", diamond), make_template("copy", "副本", diamond)};
  EXPECT_EQ(describe(match_patch(templates, {}, diamond, 1)), "1 未知图标 待复核 黄钻");
  EXPECT_EQ(describe(match_patch(templates, {.review_threshold = 1.01}, diamond, 1)), "1 未知图标 未知 黄钻");
  // A zero margin is enough when the library asks for none.
  EXPECT_EQ(describe(match_patch(templates, {.minimum_margin = 0.0}, diamond, 1)), "1 黄钻 已确认 黄钻");
}

TEST(MatchPatch, TemplatesOfOneIconCompeteAsOneAndTheEarlierWinsATie) {
  cv::Mat diamond = shipped_template("yellow_diamond_01.png");
  std::vector<Template> templates{
      make_template("yellow", "黄钻", shipped_template("flame_01.png")), make_template("yellow", "黄钻甲", diamond),
      make_template("yellow", "黄钻乙", diamond), make_template("other", "其他", shipped_template("game_01.png"))};
  // The runner-up is the other icon, never a second template of the best one.
  IconMatch match = match_patch(templates, {}, diamond, 1);
  EXPECT_EQ(describe(match), "1 黄钻甲 已确认 黄钻甲");
  EXPECT_EQ(match.confidence, 1.0);
}

TEST(MatchPatch, AnIconKeepsItsPlaceWhenALaterTemplateRaisesItsBest) {
  cv::Mat diamond = shipped_template("yellow_diamond_01.png");
  // 甲 is stored first with a poor template, then 乙 and 甲 both reach 1.0: the tie goes to 甲.
  std::vector<Template> templates{make_template("a", "甲", shipped_template("flame_01.png")),
                                  make_template("b", "乙", diamond), make_template("a", "甲", diamond)};
  EXPECT_EQ(describe(match_patch(templates, {}, diamond, 1)), "1 未知图标 待复核 甲");
}

TEST(MatchPatch, ThresholdEqualitiesCount) {
  cv::Mat diamond = shipped_template("yellow_diamond_01.png");
  std::vector<Template> single{make_template("yellow", "黄钻", diamond)};
  struct Case {
    MatchThresholds thresholds;
    const char* expected;
  };
  // One icon: the best score is 1.0 and, with no runner-up, the margin is 1.0 too.
  for (const Case& c :
       {Case{{1.0, 0.75, 1.0}, "1 黄钻 已确认 黄钻"}, Case{{1.0, 0.75, 1.0000001}, "1 未知图标 待复核 黄钻"},
        Case{{1.0000001, 1.0, 0.0}, "1 未知图标 待复核 黄钻"},
        Case{{1.0000001, 1.0000001, 0.0}, "1 未知图标 未知 黄钻"}, Case{{0.5, 0.9, 0.04}, "1 黄钻 已确认 黄钻"}}) {
    EXPECT_EQ(describe(match_patch(single, c.thresholds, diamond, 1)), c.expected)
        << c.thresholds.auto_threshold << " " << c.thresholds.review_threshold << " " << c.thresholds.minimum_margin;
  }
}

TEST(MatchPatch, ShippedBadgesAreToldApart) {
  std::vector<Template> templates;
  for (const char* file : {"yellow_diamond_01.png", "red_diamond_01.png", "pink_diamond_01.png", "super_member_01.png",
                           "level_sun_01.png", "flame_01.png"}) {
    templates.push_back(make_template(file, file, shipped_template(file)));
  }
  for (const Template& item : templates) {
    IconMatch match = match_patch(templates, {}, item.image, 1);
    EXPECT_EQ(match.status, "已确认") << item.name;
    EXPECT_EQ(match.name, item.name);
  }
}

// Prepared once, the templates score every badge as they do prepared for it alone: shared pixels are
// resized once, and pixels that only start at the same place (a part of another image) are not taken for
// them. The prepared set keeps what it reports when the templates are gone.
TEST(MatchPatch, PreparedTemplatesScoreAsTheTemplatesDo) {
  cv::Mat sheet = shipped_template("red_diamond_01.png").clone();
  cv::Mat diamond = shipped_template("yellow_diamond_01.png");
  auto templates = std::make_unique<std::vector<Template>>(std::vector<Template>{
      make_template("red", "红钻", sheet), make_template("part", "一角", sheet(cv::Rect(0, 0, 12, 14))),
      make_template("yellow", "黄钻", diamond), make_template("yellow", "黄钻乙", diamond)});
  const std::vector<Template> kept = *templates;
  const PreparedTemplates prepared(*templates);
  templates.reset();
  for (const Template& item : kept) {
    for (const cv::Mat& patch : {item.image, shipped_template("flame_01.png")}) {
      EXPECT_EQ(match_patch(prepared, {}, patch, 2), match_patch(kept, {}, patch, 2)) << item.name;
    }
    EXPECT_EQ(match_patch(prepared, {.review_threshold = 0.0}, item.image, 1).candidate,
              item.icon_id == "yellow" ? "黄钻" : item.name);
  }
}

// A shipped template as a card may show it: moved by (dx, dy) on white, resampled through a smaller size and
// back (bilinear both ways), or framed in white.
cv::Mat shifted(const cv::Mat& image, int dx, int dy) {
  cv::Mat out = solid(image.cols, image.rows, {255, 255, 255});
  const cv::Rect from(std::max(-dx, 0), std::max(-dy, 0), image.cols - std::abs(dx), image.rows - std::abs(dy));
  image(from).copyTo(out(from + cv::Point(dx, dy)));
  return out;
}
cv::Mat resampled(const cv::Mat& image, int width, int height) {
  cv::Mat small, back;
  cv::resize(image, small, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
  cv::resize(small, back, image.size(), 0, 0, cv::INTER_LINEAR);
  return back;
}
cv::Mat framed(const cv::Mat& image, int side) {
  cv::Mat out;
  cv::copyMakeBorder(image, out, side, side, side, side, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
  return out;
}

// Golden values, computed once outside the project by an independent reference: a Python script on Debian
// 12's OpenCV 4.6 and numpy, written from the description of the matching alone (16 x 20 copies by area
// interpolation, the float32 mean of the 960 squared differences, TM_CCOEFF_NORMED of the grey copies, 9 x 8
// difference hashes of the grey copies, weights 0.8 / 0.1 / 0.1, the best template per icon, the manifest's
// thresholds), run on the same patches built the same way from the shipped templates. The scores are those
// of the best icon's template. New drawings in resources/icon_templates/ need the values made anew.
TEST(MatchPatch, ShippedBadgesScoreWhatAnIndependentReferenceComputed) {
  const TemplateRepository library(testing::source_root() / "resources" / "icon_templates");
  const PreparedTemplates prepared(library.templates());
  const auto shipped = [](const char* icon) { return shipped_template(std::string(icon) + "_01.png"); };
  struct Case {
    const char* label;
    cv::Mat patch;
    const char* icon_id;  // of the best icon
    double pixel_score, correlation, hash_score, confidence;
    const char* status;
  };
  for (const Case& c : {
           Case{"yellow diamond resampled through 18 x 23", resampled(shipped("yellow_diamond"), 18, 23),
                "yellow_diamond", 0.9959647221883138, 0.9956754744052887, 0.984375, 0.9959647221883139, "已确认"},
           Case{"yellow diamond moved 1 down", shifted(shipped("yellow_diamond"), 0, 1), "yellow_diamond",
                0.9295016682942708, 0.9201265573501587, 0.953125, 0.9318640014648437, "已确认"},
           Case{"penguin moved 1 down", shifted(shipped("penguin"), 0, 1), "penguin", 0.8373622233072917,
                0.923955112695694, 0.921875, 0.8544727899154029, "待复核"},
           Case{"sun framed in 2 white pixels (25 x 31)", framed(shipped("level_sun"), 2), "level_sun",
                0.6555222330729167, 0.6923455446958542, 0.6875, 0.6624023409279187, "未知"},
       }) {
    SCOPED_TRACE(c.label);
    const std::vector<Template>& templates = library.templates();
    const auto best = std::find_if(templates.begin(), templates.end(),
                                   [&](const Template& item) { return item.icon_id == c.icon_id; });
    ASSERT_NE(best, templates.end());
    const TemplateScores scores = score_patch(prepared, c.patch).at(best - templates.begin());
    EXPECT_NEAR(scores.pixel_score, c.pixel_score, 1e-12);
    EXPECT_NEAR(scores.correlation, c.correlation, 1e-12);
    EXPECT_NEAR(scores.hash_score, c.hash_score, 1e-12);
    EXPECT_NEAR(scores.confidence, c.confidence, 1e-12);
    const IconMatch match = match_patch(library, c.patch, 1);
    EXPECT_NEAR(match.confidence, c.confidence, 1e-12);
    EXPECT_EQ(match.status, c.status);
    EXPECT_EQ(match.candidate, best->name);
  }
}

TEST(MatchPatch, PatchesOfAnySizeAreResized) {
  cv::Mat diamond = shipped_template("yellow_diamond_01.png");
  cv::Mat large;
  cv::resize(diamond, large, cv::Size(42, 54), 0, 0, cv::INTER_NEAREST);
  IconMatch match = match_patch({make_template("yellow", "黄钻", diamond)}, {}, large, 1);
  EXPECT_EQ(match.status, "已确认");
  EXPECT_THROW(match_patch({make_template("yellow", "黄钻", diamond)}, {}, cv::Mat(), 1), cv::Exception);
}

TEST(ClampScore, KeepsZeroToOneAndTurnsNanIntoOne) {
  struct Case {
    double value, expected;
  };
  for (const Case& c :
       {Case{-0.5, 0.0}, Case{0.0, 0.0}, Case{0.3, 0.3}, Case{1.0, 1.0}, Case{1.5, 1.0},
        Case{std::numeric_limits<double>::quiet_NaN(), 1.0}, Case{-std::numeric_limits<double>::infinity(), 0.0}}) {
    EXPECT_EQ(clamp_score(c.value), c.expected) << c.value;
  }
}

TEST(CombinedConfidence, LiftsOnlyAboveThePixelScore) {
  struct Case {
    double pixel, correlation, hash, expected;
  };
  for (const Case& c : {Case{0.5, 0.9, 0.2, 0.54}, Case{0.5, 0.1, 0.2, 0.5}, Case{0.875, 1.0, 1.0, 0.9},
                        Case{0.0, 1.0, 1.0, 0.2}, Case{1.0, 0.0, 0.0, 1.0}}) {
    EXPECT_NEAR(combined_confidence(c.pixel, c.correlation, c.hash), c.expected, 1e-12);
  }
  // A NaN correlation has been clamped to 1.0 before it gets here, so it lifts like a perfect one.
  EXPECT_NEAR(combined_confidence(0.5, clamp_score(std::numeric_limits<double>::quiet_NaN()), 0.5), 0.55, 1e-12);
  EXPECT_EQ(combined_confidence(1.0, 1.0, 1.0), 1.0);
}

TEST(DifferenceHash, BitsRunRowByRowFromTheMostSignificantEnd) {
  cv::Mat uniform(20, 16, CV_8UC1, cv::Scalar(90));
  EXPECT_EQ(_difference_hash(uniform), 0u);

  cv::Mat rising(8, 9, CV_8UC1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 9; ++x) rising.at<unsigned char>(y, x) = static_cast<unsigned char>(10 * x);
  EXPECT_EQ(_difference_hash(rising), ~std::uint64_t{0});

  cv::Mat first(8, 9, CV_8UC1, cv::Scalar(50));
  first.at<unsigned char>(0, 1) = 51;  // row 0: column 1 brighter than column 0, darker than column 2 is not
  first.at<unsigned char>(7, 8) = 60;  // row 7: column 8 brighter than column 7
  EXPECT_EQ(_difference_hash(first), 0x8000000000000001u);

  cv::Mat falling(8, 9, CV_8UC1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 9; ++x) falling.at<unsigned char>(y, x) = static_cast<unsigned char>(200 - 10 * x);
  EXPECT_EQ(_difference_hash(falling), 0u);
}

TEST(Hamming, CountsDifferingBits) {
  struct Case {
    std::uint64_t left, right;
    int expected;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{0x1234, 0x1234, 0}, Case{0, ~std::uint64_t{0}, 64}, Case{0b1011, 0b0001, 2},
                        Case{0x8000000000000000u, 0, 1}}) {
    EXPECT_EQ(_hamming(c.left, c.right), c.expected);
  }
}

}  // namespace
}  // namespace varnholt
