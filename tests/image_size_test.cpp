#include "varnholt/image_size.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "test_support.hpp"
#include "varnholt/paths.hpp"

namespace varnholt {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string encoded(const std::string& extension, int width, int height, const std::vector<int>& params = {}) {
  cv::Mat image(height, width, CV_8UC3, cv::Scalar(10, 200, 30));
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(cv::imencode(extension, image, bytes, params));
  return std::string(bytes.begin(), bytes.end());
}

std::string size_text(const fs::path& path) {
  try {
    ImageSize size = read_image_size(path);
    return std::to_string(size.width) + "x" + std::to_string(size.height);
  } catch (const Error& error) {
    return error.kind();
  }
}

TEST(ImageSize, ReadsTheSizeFromTheHeaderOfEachKind) {
  TempDir dir;
  // A BMP with a core header (12 bytes) of 3 x 2, and a GIF logical screen of 10 x 20.
  const std::string core_bmp = std::string("BM") + std::string(12, '\0') + std::string("\x0C\0\0\0\x03\0\x02\0", 8);
  const std::string gif = std::string("GIF89a\x0A\0\x14\0", 10) + std::string(20, '\0');
  std::string top_down_bmp = encoded(".bmp", 5, 4);
  top_down_bmp.replace(22, 4, std::string("\xFC\xFF\xFF\xFF", 4));  // height -4: rows stored top-down
  const std::vector<std::pair<std::string, std::string>> cases = {
      {encoded(".png", 734, 534), "734x534"},
      {encoded(".jpg", 321, 123), "321x123"},
      {encoded(".jpg", 64, 48, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), "64x48"},
      {encoded(".bmp", 77, 55), "77x55"},
      {top_down_bmp, "5x4"},
      {core_bmp, "3x2"},
      {gif, "10x20"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path file = dir / ("image" + std::to_string(i));
    testing::write_bytes(file, cases[i].first);
    EXPECT_EQ(size_text(file), cases[i].second) << "case " << i;
  }
}

TEST(ImageSize, LeavesThePixelDataOfAPngUnread) {
  TempDir dir;
  std::string png = encoded(".png", 600, 800);
  // Everything from the first image data on is overwritten: a decoder would fail, the header still tells.
  const std::size_t data = png.find("IDAT") + 4;
  png.replace(data, png.size() - data, std::string(png.size() - data, '\x55'));
  testing::write_bytes(dir / "card.png", png);

  EXPECT_EQ(size_text(dir / "card.png"), "600x800");
  EXPECT_TRUE(cv::imread((dir / "card.png").string()).empty());
}

TEST(ImageSize, RejectsADamagedOrUnknownFile) {
  TempDir dir;
  const std::string png = encoded(".png", 40, 30);
  std::string bad_checksum = png;
  bad_checksum[16] ^= 0x01;  // the width's first byte inside IHDR
  std::string zero_width = png;
  zero_width.replace(16, 4, std::string(4, '\0'));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "empty"},
      {"just some text", "text"},
      {png.substr(0, 20), "PNG cut inside its header"},
      {png.substr(0, png.find("IDAT") - 4), "PNG cut before its image data"},
      {bad_checksum, "PNG header with a wrong checksum"},
      {zero_width, "PNG of width 0"},
      {encoded(".jpg", 8, 8).substr(0, 20), "JPEG cut before its frame header"},
      {std::string("GIF89a\0\0\x05\0", 10), "GIF of width 0"},
  };
  for (const auto& [bytes, label] : cases) {
    const fs::path file = dir / "image.png";
    testing::write_bytes(file, bytes);
    try {
      read_image_size(file);
      ADD_FAILURE() << label << ": no error";
    } catch (const UnidentifiedImageError& error) {
      EXPECT_EQ(error.message(), "cannot identify image file '" + path_to_utf8(file) + "'") << label;
    }
  }
}

TEST(ImageSize, PassesOnTheErrorOfOpeningTheFile) {
  TempDir dir;
  fs::create_directories(dir / "folder.png");

  EXPECT_EQ(size_text(dir / "missing.png"), "FileNotFoundError");
  EXPECT_EQ(size_text(dir / "folder.png"), "IsADirectoryError");
}

}  // namespace
}  // namespace varnholt
