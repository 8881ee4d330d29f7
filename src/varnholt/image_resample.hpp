// Resizing of 8-bit RGB images with exactly the pixels of Pillow's BILINEAR filter (a triangle filter whose
// support widens with the reduction), which badge recognition was tuned on.
#pragma once

#include <opencv2/core.hpp>

namespace varnholt {

// `rgb` is CV_8UC3; returns a new CV_8UC3 image of width x height. Shrinks or enlarges each direction
// independently. Throws ValueError for an empty image, an image of another type or a non-positive size.
cv::Mat resize_bilinear(const cv::Mat& rgb, int width, int height);

}  // namespace varnholt
