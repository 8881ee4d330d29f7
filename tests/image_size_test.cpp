#include "varnholt/image_size.hpp"

#include <gtest/gtest.h>

#include "recognition_fixtures.hpp"
#include "test_support.hpp"
#include "varnholt/png_decoder.hpp"
#include "varnholt/paths.hpp"

namespace varnholt {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string png_of(int width, int height) {
  return testing::png_bytes(cv::Mat(height, width, CV_8UC3, cv::Scalar(10, 200, 30)));
}

std::string big_endian16(int value) { return {char(value >> 8), char(value)}; }
std::string little_endian32(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {char(bits), char(bits >> 8), char(bits >> 16), char(bits >> 24)};
}

// A JPEG as encoders lay it out: the JFIF segment, a quantisation table, then the frame header (baseline or
// progressive) with the size, a scan and the end. Only the segments before the frame matter to a header reader.
std::string jpeg(int width, int height, bool progressive = false) {
  const std::string jfif = std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  const std::string table = std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
  const std::string frame = std::string(progressive ? "\xFF\xC2" : "\xFF\xC0", 2) + big_endian16(17) + '\x08' +
                            big_endian16(height) + big_endian16(width) +
                            std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  const std::string scan = std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 14) +
                           std::string(16, '\x5A') + std::string("\xFF\xD9", 2);
  return std::string("\xFF\xD8", 2) + jfif + table + frame + scan;
}

// A 24-bit BMP with the usual 40-byte info header and its padded rows.
std::string bmp(int width, int height) {
  const int row_bytes = (width * 3 + 3) / 4 * 4;
  const int pixel_bytes = row_bytes * height;
  std::string info = little_endian32(40) + little_endian32(width) + little_endian32(height) +
                     std::string("\x01\x00\x18\x00", 4) + little_endian32(0) + little_endian32(pixel_bytes) +
                     little_endian32(2835) + little_endian32(2835) + little_endian32(0) + little_endian32(0);
  return std::string("BM") + little_endian32(14 + 40 + pixel_bytes) + little_endian32(0) + little_endian32(54) + info +
         std::string(pixel_bytes, '\x7F');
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
  std::string top_down_bmp = bmp(5, 4);
  top_down_bmp.replace(22, 4, std::string("\xFC\xFF\xFF\xFF", 4));  // height -4: rows stored top-down
  const std::vector<std::pair<std::string, std::string>> cases = {
      {png_of(734, 534), "734x534"},
      {jpeg(321, 123), "321x123"},
      {jpeg(64, 48, true), "64x48"},
      {bmp(77, 55), "77x55"},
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
  std::string png = png_of(600, 800);
  // Everything from the first image data on is overwritten: a decoder would fail, the header still tells.
  const std::size_t data = png.find("IDAT") + 4;
  png.replace(data, png.size() - data, std::string(png.size() - data, '\x55'));
  testing::write_bytes(dir / "card.png", png);

  EXPECT_EQ(size_text(dir / "card.png"), "600x800");
  EXPECT_TRUE(decode_png(png, 600 * 800).empty());
}

TEST(ImageSize, RejectsADamagedOrUnknownFile) {
  TempDir dir;
  const std::string png = png_of(40, 30);
  std::string bad_checksum = png;
  bad_checksum[16] ^= 0x01;  // the width's first byte inside IHDR
  std::string zero_width = png;
  zero_width.replace(16, 4, std::string(4, '\0'));
  std::string header = png.substr(16, 13);
  header[8] = 3;  // a bit depth that RGB does not have, under a checksum that fits
  const std::string bit_depth_3 = png.substr(0, 8) + testing::png_chunk("IHDR", header) + png.substr(33);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "empty"},
      {"just some text", "text"},
      {png.substr(0, 20), "PNG cut inside its header"},
      {png.substr(0, png.find("IDAT") - 4), "PNG cut before its image data"},
      {bad_checksum, "PNG header with a wrong checksum"},
      {zero_width, "PNG of width 0"},
      {bit_depth_3, "PNG header with a bit depth of 3"},
      {jpeg(8, 8).substr(0, 20), "JPEG cut before its frame header"},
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
