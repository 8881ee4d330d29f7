// A screen copy as the platform hands it over: plain 8-bit RGB pixels. The desktop's capture returns it; the
// automation turns it into a PNG file (rgb_image_file.hpp). Standard library only.
#pragma once

#include <cstdint>
#include <vector>

namespace varnholt::platform {

// Rows top to bottom, no padding (pixels.size() == width * height * 3).
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  bool operator==(const RgbImage&) const = default;
};

}  // namespace varnholt::platform
