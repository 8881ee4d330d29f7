// Screen copies as image files: the automation saves a card's copy as PNG, tests load a PNG as what the
// simulated screen shows.
#pragma once

#include <filesystem>

#include "varnholt/platform/rgb_image.hpp"

namespace varnholt {

// Writes the image as PNG, replacing a file of that name. Throws ValueError "unknown file extension: <ext>"
// unless the path ends in ".png" (in any case), ValueError "cannot encode image as PNG: <path>" for an image
// PNG cannot hold (no pixels, a side over 1,000,000), OSError when the file cannot be written.
void save_rgb_image(const platform::RgbImage& image, const std::filesystem::path& path);

// Reads a PNG file as RGB. Throws ValueError when it is no PNG or cannot be decoded, OSError when it cannot be
// read, DecompressionBombError when it declares more than 2^26 pixels.
platform::RgbImage load_rgb_image(const std::filesystem::path& path);

}  // namespace varnholt
