#include "varnholt/rgb_image_file.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "test_support.hpp"

namespace varnholt {
namespace {

using testing::failure_of;
using testing::TempDir;

TEST(RgbImageFile, PngKeepsEveryPixelAndTheChannelOrder) {
  TempDir dir;
  platform::RgbImage image{3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 250, 251, 252, 9, 8, 7}};
  auto path = dir / u8"批次" / "12345.png";
  std::filesystem::create_directories(path.parent_path());
  save_rgb_image(image, path);
  EXPECT_EQ(load_rgb_image(path), image);
}

TEST(RgbImageFile, UnusableFilesAreClearErrors) {
  TempDir dir;
  testing::write_bytes(dir / "empty.png", "");
  testing::write_bytes(dir / "text.png", "not an image");
  platform::RgbImage pixel{1, 1, {1, 2, 3}};
  struct Case {
    std::function<void()> call;
    std::string failure;
  };
  for (const Case& c : std::initializer_list<Case>{
           {[&] { load_rgb_image(dir / "empty.png"); }, "ValueError: cannot decode image: " + (dir / "empty.png").string()},
           {[&] { load_rgb_image(dir / "text.png"); }, "ValueError: cannot decode image: " + (dir / "text.png").string()},
           {[&] { save_rgb_image(pixel, dir / "shot.unknown"); }, "ValueError: unknown file extension: .unknown"},
       }) {
    EXPECT_EQ(failure_of(c.call), c.failure);
  }
  EXPECT_EQ(failure_of([&] { load_rgb_image(dir / "missing.png"); }).rfind("FileNotFoundError: ", 0), 0u);
}

}  // namespace
}  // namespace varnholt
