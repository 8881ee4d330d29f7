#include "varnholt/png_encoder.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recognition_fixtures.hpp"

namespace varnholt {
namespace {

// What a PNG reader finds in the bytes: the sample layout and every sample, top row first, channels in the
// file's order (grey; or red, green, blue and alpha). libpng's simplified reader converts nothing when it is
// asked for the file's own 8-bit layout.
struct ReadBack {
  std::string layout;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> samples;
};

ReadBack read_back(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {"unreadable: " + std::string(image.message)};
  const bool colour = image.format & PNG_FORMAT_FLAG_COLOR;
  const bool alpha = image.format & PNG_FORMAT_FLAG_ALPHA;
  ReadBack read{std::string(colour ? "colour" : "grey") + (alpha ? "+alpha" : ""), int(image.width),
                int(image.height), std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, read.samples.data(), 0, nullptr)) return {"unreadable"};
  return read;
}

// The chunk types of a PNG file in their order.
std::string chunk_types(const std::string& png) {
  std::string types;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = std::uint32_t{std::uint8_t(png[at])} << 24 | std::uint32_t{std::uint8_t(png[at + 1])} << 16 |
                                 std::uint32_t{std::uint8_t(png[at + 2])} << 8 | std::uint8_t(png[at + 3]);
    const std::string type = png.substr(at + 4, 4);
    if (types.empty() || types.substr(types.size() - 4) != type) types += (types.empty() ? "" : " ") + type;
    at += 12 + std::size_t{length};
  }
  return types;
}

cv::Mat mat(int width, int height, int type, const std::vector<std::uint8_t>& samples) {
  cv::Mat image(height, width, type);
  std::copy(samples.begin(), samples.end(), image.data);
  return image;
}

TEST(PngEncoder, KeepsEverySampleOfEachLayout) {
  // A region of a wider image: its rows lie apart in memory.
  cv::Mat wide = mat(4, 2, CV_8UC3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
  struct Case {
    const char* label;
    cv::Mat image;
    ChannelOrder order;
    std::string layout;
    std::vector<std::uint8_t> samples;
  };
  for (const Case& c : {
           Case{"grey", mat(3, 2, CV_8UC1, {0, 1, 127, 128, 254, 255}), ChannelOrder::bgr, "grey",
                {0, 1, 127, 128, 254, 255}},
           Case{"blue, green, red", mat(2, 1, CV_8UC3, {10, 20, 30, 250, 0, 1}), ChannelOrder::bgr, "colour",
                {30, 20, 10, 1, 0, 250}},
           Case{"red, green, blue", mat(2, 1, CV_8UC3, {10, 20, 30, 250, 0, 1}), ChannelOrder::rgb, "colour",
                {10, 20, 30, 250, 0, 1}},
           Case{"blue, green, red, alpha", mat(2, 1, CV_8UC4, {10, 20, 30, 0, 40, 50, 60, 255}), ChannelOrder::bgr,
                "colour+alpha", {30, 20, 10, 0, 60, 50, 40, 255}},
           Case{"grey in red, green, blue order", mat(1, 1, CV_8UC1, {77}), ChannelOrder::rgb, "grey", {77}},
           Case{"a region of a wider image", wide(cv::Rect(1, 0, 2, 2)), ChannelOrder::rgb, "colour",
                {4, 5, 6, 7, 8, 9, 16, 17, 18, 19, 20, 21}},
       }) {
    const std::optional<std::string> png = encode_png(c.image, c.order);
    ASSERT_TRUE(png) << c.label;
    const ReadBack read = read_back(*png);
    EXPECT_EQ(read.layout, c.layout) << c.label;
    EXPECT_EQ(read.width, c.image.cols) << c.label;
    EXPECT_EQ(read.height, c.image.rows) << c.label;
    EXPECT_EQ(read.samples, c.samples) << c.label;
  }
}

TEST(PngEncoder, WritesTheImageAloneWithNothingThatChangesItsColours) {
  // No gamma, colour profile or text chunk: every reader shows the samples as they are.
  const std::optional<std::string> png = encode_png(testing::solid(734, 534, {255, 255, 255}), ChannelOrder::bgr);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(chunk_types(*png), "IHDR IDAT IEND");
  // Bit depth 8, colour, deflate, the one filter method, not interlaced.
  EXPECT_EQ(png->substr(24, 5), std::string("\x08\x02\x00\x00\x00", 5));
}

TEST(PngEncoder, GivesNoValueForAnImagePngCannotHold) {
  struct Case {
    const char* label;
    cv::Mat image;
  };
  for (const Case& c : {
           Case{"empty", cv::Mat()},
           Case{"two channels", cv::Mat(27, 21, CV_8UC2, cv::Scalar(1, 2))},
           Case{"16-bit samples", cv::Mat(27, 21, CV_16UC3, cv::Scalar(1, 2, 3))},
           Case{"signed samples", cv::Mat(27, 21, CV_8SC3, cv::Scalar(1, 2, 3))},
           Case{"wider than 1,000,000", cv::Mat(1, 1'000'001, CV_8UC1, cv::Scalar(7))},
           Case{"higher than 1,000,000", cv::Mat(1'000'001, 1, CV_8UC1, cv::Scalar(7))},
       }) {
    EXPECT_FALSE(encode_png(c.image, ChannelOrder::bgr)) << c.label;
  }
  for (const cv::Mat& largest : {cv::Mat(1, 1'000'000, CV_8UC1, cv::Scalar(7)), cv::Mat(1'000'000, 1, CV_8UC1, cv::Scalar(7))}) {
    const std::optional<std::string> png = encode_png(largest, ChannelOrder::bgr);
    ASSERT_TRUE(png);
    const ReadBack read = read_back(*png);
    EXPECT_EQ(read.width * read.height, 1'000'000);
  }
}

}  // namespace
}  // namespace varnholt
