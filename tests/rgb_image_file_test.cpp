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
  // The extension is a file name's, in any case.
  save_rgb_image(image, dir / "12345.PNG");
  EXPECT_EQ(load_rgb_image(dir / "12345.PNG"), image);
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
           {[&] { save_rgb_image(pixel, dir / "shot.jpg"); }, "ValueError: unknown file extension: .jpg"},
           {[&] { save_rgb_image(pixel, dir / "shot"); }, "ValueError: unknown file extension: "},
           {[&] { save_rgb_image(platform::RgbImage{}, dir / "none.png"); },
            "ValueError: cannot encode image as PNG: " + (dir / "none.png").string()},
       }) {
    EXPECT_EQ(failure_of(c.call), c.failure);
  }
  EXPECT_EQ(failure_of([&] { load_rgb_image(dir / "missing.png"); }).rfind("FileNotFoundError: ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "shot.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
}

}  // namespace
}  // namespace varnholt
