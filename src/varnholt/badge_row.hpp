// The badge row of a profile card: the canonical card geometry and the search for the horizontal centres of
// the badge icons (a column profile of "stand-out" pixels over a thin band). Used by card recognition.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace varnholt {

// Pixels of the canonical card image; rows and columns count from 0 at the top left.
inline constexpr int CANONICAL_WIDTH = 734;
inline constexpr int CANONICAL_HEIGHT = 534;
inline constexpr int ICON_TOP = 123;     // first row of the badge band
inline constexpr int ICON_BOTTOM = 150;  // end row (exclusive)
inline constexpr int ICON_LEFT = 405;    // first column that can hold a badge
inline constexpr int ICON_RIGHT = 680;   // end column (exclusive)

// The centre column of every badge, ascending, in canonical-image coordinates; empty when no stable badge
// row is found (no centre, more than 12, or neighbours not 15 to 30 columns apart).
// `image` is 8-bit RGB (CV_8UC3); grey (CV_8UC1) and RGBA (CV_8UC4, alpha dropped) are converted. An image
// of another size than 734 x 534 is resampled with the Pillow-compatible bilinear filter first. The caller's
// image is not changed. Throws ValueError for an empty image or another pixel type. The test uses only each
// pixel's largest and smallest channel, so a BGR image gives the same centres.
std::vector<int> detect_icon_centers(const cv::Mat& image);

}  // namespace varnholt
