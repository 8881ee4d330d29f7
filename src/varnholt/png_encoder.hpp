// The one encoder of PNG images, through libpng: screen copies, badge crops and the smoke test's card are
// written with it. Tuned for speed, as a batch writes a file for every number and reads it back once.
#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>

namespace varnholt {

// The order of the colour channels in the pixels handed to the encoder; an alpha channel always comes last.
enum class ChannelOrder { bgr, rgb };

// The PNG bytes of `image`: 8-bit samples with 1 (grey), 3 (colour) or 4 (colour and alpha) channels, any
// row stride, colour channels in `order`. Lossless: a PNG reader gets every sample back. No value when PNG
// cannot hold the image: an empty one, another depth or channel count, a side over 1,000,000 pixels (the
// limit PNG readers hold to by default). Throws std::bad_alloc when memory runs out.
std::optional<std::string> encode_png(const cv::Mat& image, ChannelOrder order);

}  // namespace varnholt
