// Writing an image as a lossless PNG file, failing like any other file write. Used by recognition for the
// crops of the badges it does not confirm.
#pragma once

#include <filesystem>
#include <opencv2/core.hpp>

namespace varnholt {

// Encodes `image` (8-bit, 1, 3 or 4 channels in OpenCV's BGR order) as PNG and writes it to `path`,
// replacing a file of that name. Throws OSError "cannot encode image as PNG: '<path>'" when PNG cannot hold
// the image (see encode_png), and nothing is written; throws the OSError of a failed write.
void write_png_file(const cv::Mat& image, const std::filesystem::path& path);

}  // namespace varnholt
