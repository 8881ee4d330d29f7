// Small images and template libraries for the recognition tests: solid and painted cards, PNG files written
// and read by the system's own encoder and decoder, and a manifest folder built from a few lines.
#pragma once

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace varnholt::testing {

// 8-bit three-channel image filled with one colour (channel order as the caller means it).
cv::Mat solid(int width, int height, cv::Vec3b colour);

// Lossless PNG bytes / file of a BGR image.
std::string png_bytes(const cv::Mat& bgr);
void write_png(const std::filesystem::path& path, const cv::Mat& bgr);
cv::Mat read_png(const std::filesystem::path& path);

// The pixels of a binary PPM file (P6, 8-bit) in its own RGB order, as Pillow writes it; an empty Mat for a
// file that is none.
cv::Mat read_ppm(const std::filesystem::path& path);

// One PNG chunk: length, type, data and the CRC over type and data.
std::string png_chunk(const std::string& type, const std::string& data);

// Copies `image` onto `card` with its top-left corner at (x, y).
void paste(cv::Mat& card, const cv::Mat& image, int x, int y);

// A shipped template image (BGR) by file name.
cv::Mat shipped_template(const std::string& file_name);

// One icon of a test library: id, name and its template images (written as <id>_<n>.png).
struct TestIcon {
  std::string id;
  std::string name;
  std::vector<cv::Mat> images;
};

// Writes manifest.json (schema version 1 plus `extra` members, e.g. R"("minimum_margin": 0)") and the
// images into `folder`.
void write_library(const std::filesystem::path& folder, const std::vector<TestIcon>& icons,
                   const std::string& extra = "");

}  // namespace varnholt::testing
