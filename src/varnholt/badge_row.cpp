#include "varnholt/badge_row.hpp"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "varnholt/errors.hpp"
#include "varnholt/image_resample.hpp"

namespace varnholt {

namespace {

// The scanned rows sit one row inside the badge band on each side; they are fixed numbers of the
// detection, not derived from ICON_TOP and ICON_BOTTOM.
constexpr int SCAN_FIRST_ROW = 124;
constexpr int SCAN_LAST_ROW = 148;
constexpr int DARK_LIMIT = 160;
constexpr double SATURATION_LIMIT = 0.22;
constexpr int MIN_MARKED_PIXELS = 2;
constexpr int MAX_BADGES = 12;
constexpr int MIN_SPACING = 15;
constexpr int MAX_SPACING = 30;

// Dark and mid-tone pixels of any colour, and clearly coloured light ones, stand out from the card's light
// greyish background.
bool is_marked(int red, int green, int blue) {
  int maximum = std::max({red, green, blue});
  int minimum = std::min({red, green, blue});
  double saturation = maximum == 0 ? 0.0 : static_cast<double>(maximum - minimum) / static_cast<double>(maximum);
  return maximum < DARK_LIMIT || saturation > SATURATION_LIMIT;
}

cv::Mat to_rgb(const cv::Mat& image) {
  if (image.empty()) throw ValueError("badge row detection needs a non-empty image");
  switch (image.type()) {
    case CV_8UC3:
      return image;
    case CV_8UC1: {
      cv::Mat rgb;
      cv::cvtColor(image, rgb, cv::COLOR_GRAY2RGB);
      return rgb;
    }
    case CV_8UC4: {
      cv::Mat rgb;
      cv::cvtColor(image, rgb, cv::COLOR_RGBA2RGB);
      return rgb;
    }
    default:
      throw ValueError("badge row detection needs an 8-bit grey, RGB or RGBA image");
  }
}

}  // namespace

std::vector<int> detect_icon_centers(const cv::Mat& image) {
  cv::Mat rgb = to_rgb(image);
  if (rgb.cols != CANONICAL_WIDTH || rgb.rows != CANONICAL_HEIGHT) {
    rgb = resize_bilinear(rgb, CANONICAL_WIDTH, CANONICAL_HEIGHT);
  }

  // Columns outside the badge area can hold no badge, so only the area's columns are scored.
  std::vector<int> scores(static_cast<size_t>(ICON_RIGHT - ICON_LEFT), 0);
  for (int y = SCAN_FIRST_ROW; y <= SCAN_LAST_ROW; ++y) {
    const cv::Vec3b* row = rgb.ptr<cv::Vec3b>(y);
    for (int x = ICON_LEFT; x < ICON_RIGHT; ++x) {
      if (is_marked(row[x][0], row[x][1], row[x][2])) ++scores[static_cast<size_t>(x - ICON_LEFT)];
    }
  }

  std::vector<int> centers;
  constexpr int NO_RUN = -1;
  int start = NO_RUN;
  // One step past the area, where no column is active, ends a run that reaches the area's edge.
  for (int x = ICON_LEFT; x <= ICON_RIGHT; ++x) {
    bool badge_column = x < ICON_RIGHT && scores[static_cast<size_t>(x - ICON_LEFT)] >= MIN_MARKED_PIXELS;
    if (badge_column && start == NO_RUN) start = x;
    if (start != NO_RUN && !badge_column) {
      int end = x - 1;
      if (end - start >= 1) centers.push_back((start + end) / 2);
      start = NO_RUN;
    }
  }

  if (centers.empty() || static_cast<int>(centers.size()) > MAX_BADGES) return {};
  for (size_t i = 0; i + 1 < centers.size(); ++i) {
    int spacing = centers[i + 1] - centers[i];
    if (spacing < MIN_SPACING || spacing > MAX_SPACING) return {};
  }
  return centers;
}

}  // namespace varnholt
