// Screen copies as image files: the automation saves a card's copy as PNG, tests load a PNG as what the
// simulated screen shows.
#pragma once

#include <filesystem>

#include "varnholt/platform/rgb_image.hpp"

namespace varnholt {

// Writes the image in the format of the path's extension (".png"), replacing a file of that name. Throws
// ValueError for an extension no encoder knows, OSError when the file cannot be written.
void save_rgb_image(const platform::RgbImage& image, const std::filesystem::path& path);

// Reads a PNG file as RGB. Throws ValueError when it is no PNG or cannot be decoded, OSError when it cannot be
// read, DecompressionBombError when it declares more than 2^26 pixels.
platform::RgbImage load_rgb_image(const std::filesystem::path& path);

}  // namespace varnholt
