#include "varnholt/badge_row.hpp"

#include <gtest/gtest.h>

#include "recognition_fixtures.hpp"
#include "varnholt/errors.hpp"

namespace varnholt {
namespace {

using testing::solid;
using Centers = std::vector<int>;

const cv::Vec3b WHITE(255, 255, 255);
const cv::Vec3b BLACK(0, 0, 0);

cv::Mat white_card() { return solid(CANONICAL_WIDTH, CANONICAL_HEIGHT, WHITE); }

// Colours columns first..last (inclusive) over rows top..bottom (inclusive).
void paint(cv::Mat& card, int first, int last, cv::Vec3b colour, int top = 124, int bottom = 148) {
  card(cv::Range(top, bottom + 1), cv::Range(first, last + 1)).setTo(colour);
}

TEST(DetectIconCenters, PlainWhiteCardHasNoBadges) { EXPECT_EQ(detect_icon_centers(white_card()), Centers{}); }

TEST(DetectIconCenters, PixelTestAtItsLimits) {
  struct Case {
    cv::Vec3b rgb;
    bool marked;
  };
  for (const Case& c :
       {Case{{159, 159, 159}, true}, Case{{160, 160, 160}, false}, Case{{200, 156, 156}, false},
        Case{{255, 198, 198}, true}, Case{{0, 0, 0}, true}, Case{{254, 254, 254}, false}, Case{{0, 0, 255}, true}}) {
    cv::Mat card = white_card();
    paint(card, 410, 420, c.rgb);
    EXPECT_EQ(detect_icon_centers(card), c.marked ? Centers{415} : Centers{}) << c.rgb;
  }
}

TEST(DetectIconCenters, BadgeColumnNeedsTwoMarkedPixelsInsideTheScannedRows) {
  struct Case {
    std::vector<int> rows;
    Centers expected;
  };
  for (const Case& c : {Case{{130}, {}}, Case{{130, 131}, {415}}, Case{{124, 148}, {415}}, Case{{123, 149, 130}, {}},
                        Case{{100, 122, 123, 149, 150, 200}, {}}}) {
    cv::Mat card = white_card();
    for (int row : c.rows) paint(card, 410, 420, BLACK, row, row);
    EXPECT_EQ(detect_icon_centers(card), c.expected) << ::testing::PrintToString(c.rows);
  }
}

TEST(DetectIconCenters, RunsBecomeCentresInsideTheBadgeArea) {
  struct Case {
    int first, last;
    Centers expected;
  };
  for (const Case& c : {Case{410, 420, {415}}, Case{410, 421, {415}}, Case{500, 500, {}}, Case{500, 501, {500}},
                        Case{400, 415, {410}}, Case{670, 690, {674}}, Case{0, 733, {542}}, Case{0, 404, {}},
                        Case{680, 733, {}}, Case{404, 405, {}}, Case{679, 680, {}}}) {
    cv::Mat card = white_card();
    paint(card, c.first, c.last, BLACK);
    EXPECT_EQ(detect_icon_centers(card), c.expected) << c.first << ".." << c.last;
  }
}

TEST(DetectIconCenters, NeighbouringCentresMustBe15To30Apart) {
  struct Case {
    int second;
    Centers expected;
  };
  for (const Case& c : {Case{429, {}}, Case{430, {415, 430}}, Case{445, {415, 445}}, Case{446, {}}}) {
    cv::Mat card = white_card();
    paint(card, 414, 416, BLACK);
    paint(card, c.second - 1, c.second + 1, BLACK);
    EXPECT_EQ(detect_icon_centers(card), c.expected) << c.second;
  }
}

TEST(DetectIconCenters, AcceptsTwelveBadgesAndRejectsThirteen) {
  cv::Mat card = white_card();
  for (int i = 0; i < 12; ++i) paint(card, 414 + 20 * i, 416 + 20 * i, BLACK);
  EXPECT_EQ(detect_icon_centers(card), (Centers{415, 435, 455, 475, 495, 515, 535, 555, 575, 595, 615, 635}));
  paint(card, 654, 656, BLACK);
  EXPECT_EQ(detect_icon_centers(card), Centers{});
}

TEST(DetectIconCenters, OneOutOfSpacingPairRejectsTheWholeRow) {
  cv::Mat card = white_card();
  for (int center : {415, 435, 455, 500}) paint(card, center - 1, center + 1, BLACK);
  EXPECT_EQ(detect_icon_centers(card), Centers{});
}

TEST(DetectIconCenters, GreyAndRgbaImagesAreConverted) {
  cv::Mat grey(CANONICAL_HEIGHT, CANONICAL_WIDTH, CV_8UC1, cv::Scalar(255));
  grey(cv::Range(124, 149), cv::Range(410, 421)).setTo(cv::Scalar(100));
  EXPECT_EQ(detect_icon_centers(grey), Centers{415});

  cv::Mat rgba(CANONICAL_HEIGHT, CANONICAL_WIDTH, CV_8UC4, cv::Scalar(255, 255, 255, 0));
  rgba(cv::Range(124, 149), cv::Range(430, 441)).setTo(cv::Scalar(0, 0, 0, 0));
  EXPECT_EQ(detect_icon_centers(rgba), Centers{435});
}

TEST(DetectIconCenters, OtherSizesAreResampledToCanonicalColumns) {
  // 1468 x 1068 is the canonical card at twice the size; a dark block over source columns 840..881 lands on
  // canonical columns 420..440 after the halving.
  cv::Mat big = solid(2 * CANONICAL_WIDTH, 2 * CANONICAL_HEIGHT, WHITE);
  big(cv::Range(240, 300), cv::Range(840, 882)).setTo(BLACK);
  EXPECT_EQ(detect_icon_centers(big), Centers{430});
}

TEST(DetectIconCenters, RejectsEmptyAndUnsupportedImages) {
  EXPECT_THROW(detect_icon_centers(cv::Mat()), ValueError);
  EXPECT_THROW(detect_icon_centers(cv::Mat(534, 734, CV_32FC3)), ValueError);
}

}  // namespace
}  // namespace varnholt
