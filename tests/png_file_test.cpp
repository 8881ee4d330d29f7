#include "varnholt/png_file.hpp"

#include <gtest/gtest.h>

#include "recognition_fixtures.hpp"
#include "test_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/paths.hpp"

namespace varnholt {
namespace {

namespace fs = std::filesystem;

TEST(PngFile, WritesThePixelsLosslesslyOverAFileOfThatName) {
  testing::TempDir dir;
  cv::Mat patch(27, 21, CV_8UC3);
  cv::randu(patch, 0, 256);
  const fs::path path = dir / path_from_utf8("52716049_03_黄钻.png");
  testing::write_bytes(path, "an older crop");

  write_png_file(patch, path);

  cv::Mat read = testing::read_png(path);
  ASSERT_EQ(read.size(), patch.size());
  EXPECT_EQ(cv::norm(read, patch, cv::NORM_INF), 0);
}

TEST(PngFile, AnImageTheEncoderRefusesIsAnOSErrorAndWritesNothing) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    cv::Mat image;
  };
  for (const Case& c : {
           Case{"wider than PNG readers accept", cv::Mat(1, 1'000'001, CV_8UC3, cv::Scalar(1, 2, 3))},
           Case{"two channels", cv::Mat(27, 21, CV_8UC2, cv::Scalar(1, 2))},
           Case{"empty", cv::Mat()},
       }) {
    const fs::path path = dir / "crop.png";
    try {
      write_png_file(c.image, path);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const OSError& error) {
      EXPECT_EQ(error_text(error), "OSError: cannot encode image as PNG: '" + path_to_utf8(path) + "'") << c.name;
    }
    EXPECT_FALSE(fs::exists(path)) << c.name;
  }
}

TEST(PngFile, AFailedWriteIsTheOSErrorOfThePath) {
  testing::TempDir dir;
  fs::create_directory(dir / "crop.png");
  const fs::path path = dir / "crop.png";
  try {
    write_png_file(cv::Mat(27, 21, CV_8UC3, cv::Scalar(1, 2, 3)), path);
    FAIL() << "no error";
  } catch (const OSError& error) {
    EXPECT_EQ(error_text(error), "IsADirectoryError: [Errno 21] Is a directory: '" + path_to_utf8(path) + "'");
  }
}

}  // namespace
}  // namespace varnholt
