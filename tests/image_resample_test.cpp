#include "varnholt/image_resample.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recognition_fixtures.hpp"
#include "test_env.hpp"
#include "test_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/png_encoder.hpp"

namespace varnholt {
namespace {

using varnholt::testing::TempDir;

enum class Content { noise, gradient, edges, card };

struct ResizeCase {
  int width, height;
  int target_width, target_height;
  Content content;
};

// Pseudo-random from a fixed seed, so that every run tests the same images.
cv::Mat make_image(int width, int height, Content content, std::uint32_t seed) {
  cv::RNG random(seed);
  cv::Mat image(height, width, CV_8UC3);
  if (content == Content::noise) {
    random.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
  }
  if (content == Content::edges) {
    image.setTo(cv::Scalar(255, 255, 255));
  } else {
    // Red rises to the right, green downwards, blue along the diagonal.
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = image.ptr<std::uint8_t>(y);
      const int down = y * 255 / std::max(1, height - 1);
      for (int x = 0; x < width; ++x) {
        const int right = x * 255 / std::max(1, width - 1);
        row[x * 3] = static_cast<std::uint8_t>(right);
        row[x * 3 + 1] = static_cast<std::uint8_t>(down);
        row[x * 3 + 2] = static_cast<std::uint8_t>((right + down) / 2);
      }
    }
  }
  if (content == Content::edges || content == Content::card) {
    // Solid blocks and one-pixel lines in full-range colours: the hardest case for rounding.
    for (int block = 0; block < 40; ++block) {
      cv::Point corner(random.uniform(0, width), random.uniform(0, height));
      cv::Size size(random.uniform(1, std::max(2, width / 8)), random.uniform(1, std::max(2, height / 8)));
      cv::Scalar colour(random.uniform(0, 2) * 255, random.uniform(0, 2) * 255, random.uniform(0, 256));
      cv::rectangle(image, cv::Rect(corner, size), colour, block % 3 == 0 ? 1 : cv::FILLED);
    }
  }
  if (content == Content::card) {
    cv::Mat strip = image(cv::Rect(0, height / 3, width, std::max(1, height / 10)));
    random.fill(strip, cv::RNG::UNIFORM, 0, 256);
  }
  return image;
}

std::string describe(const cv::Vec3b& pixel) {
  std::ostringstream text;
  text << "(" << int(pixel[0]) << ", " << int(pixel[1]) << ", " << int(pixel[2]) << ")";
  return text.str();
}

// Every size the card recognition meets (700..760 x 500..560 to 734 x 534) in each combination of shrinking
// and enlarging, plus extreme ratios.
std::vector<ResizeCase> pillow_cases() {
  std::vector<ResizeCase> cases = {
      {700, 500, 734, 534, Content::noise},
      {760, 560, 734, 534, Content::noise},
      {734, 534, 734, 534, Content::noise},
      {752, 548, 734, 534, Content::noise},
      {752, 548, 734, 534, Content::gradient},
      {752, 548, 734, 534, Content::edges},
      {752, 548, 734, 534, Content::card},
      {700, 500, 734, 534, Content::edges},
      {760, 560, 734, 534, Content::card},
      {720, 551, 734, 534, Content::noise},
      {750, 509, 734, 534, Content::noise},
      {711, 559, 734, 534, Content::edges},
      {757, 503, 734, 534, Content::card},
      {734, 560, 734, 534, Content::noise},
      {734, 500, 734, 534, Content::edges},
      {760, 534, 734, 534, Content::noise},
      {700, 534, 734, 534, Content::gradient},
      {701, 501, 734, 534, Content::noise},
      {759, 559, 734, 534, Content::noise},
      {733, 535, 734, 534, Content::noise},
      {735, 533, 734, 534, Content::edges},
      {741, 529, 734, 534, Content::card},
      {1, 1, 1, 1, Content::noise},
      {1, 1, 5, 3, Content::noise},
      {3, 2, 1, 1, Content::noise},
      {3, 2, 734, 534, Content::noise},
      {50, 7, 13, 40, Content::noise},
      {50, 7, 13, 40, Content::edges},
      {1000, 3, 7, 1, Content::noise},
      {7, 900, 2, 11, Content::gradient},
      {97, 89, 31, 300, Content::card},
      {640, 480, 2, 2, Content::edges},
  };
  // Thin strips run one pass over every source width and height in the accepted range.
  for (int size = 700; size <= 760; ++size) cases.push_back({size, 2, 734, 2, Content::noise});
  for (int size = 500; size <= 560; ++size) cases.push_back({3, size, 3, 534, Content::noise});
  return cases;
}

// Runs work(0) .. work(count - 1) on two threads: image coding dominates the test's time.
void for_each_index(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next = 0;
  // Two threads: more only contend for the page-fault lock, notably under AddressSanitizer.
  std::vector<std::thread> threads(std::clamp(std::thread::hardware_concurrency(), 1u, 2u));
  for (std::thread& thread : threads) {
    thread = std::thread([&] {
      for (std::size_t i = next++; i < count; i = next++) work(i);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// "" when `actual` equals `expected`, otherwise the number of differing pixels and the first of them.
std::string compare_pixels(const cv::Mat& actual, const cv::Mat& expected) {
  if (actual.type() != CV_8UC3 || actual.size() != expected.size()) return "size or type differs";
  cv::Mat channel_differs = (actual != expected);
  cv::Mat differs;
  cv::cvtColor(channel_differs, differs, cv::COLOR_RGB2GRAY);  // non-zero where any channel differs
  const int differing = cv::countNonZero(differs);
  if (differing == 0) return "";
  std::vector<cv::Point> where;
  cv::findNonZero(differs, where);
  const cv::Point first = where.front();
  return std::to_string(differing) + " differing pixels, the first at x " + std::to_string(first.x) + ", y " +
         std::to_string(first.y) + ": ours " + describe(actual.at<cv::Vec3b>(first)) + ", Pillow " +
         describe(expected.at<cv::Vec3b>(first));
}

TEST(ResizeBilinear, MatchesPillowPixelForPixel) {
  const std::vector<ResizeCase> cases = pillow_cases();
  TempDir dir;
  auto file_path = [&](std::size_t i, const char* suffix) { return (dir / (std::to_string(i) + suffix)).string(); };
  std::vector<cv::Mat> images(cases.size());
  std::vector<char> written(cases.size());
  for_each_index(cases.size(), [&](std::size_t i) {
    const ResizeCase& c = cases[i];
    images[i] = make_image(c.width, c.height, c.content, 1000 + i);
    std::optional<std::string> png = encode_png(images[i], ChannelOrder::rgb);
    written[i] = png.has_value();
    if (png) varnholt::testing::write_bytes(file_path(i, ".png"), *png);
  });
  std::ofstream list(dir / "cases.txt");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(written[i]) << file_path(i, ".png");
    list << i << " " << cases[i].target_width << " " << cases[i].target_height << "\n";
  }
  list.close();

  if (!varnholt::testing::runs_linux_tools()) GTEST_SKIP() << "needs Debian's /usr/bin/python3 with python3-pil";
  const std::string python = "/usr/bin/python3";
  const std::filesystem::path script = varnholt::testing::source_root() / "tests" / "pillow_resize.py";
  const int status = varnholt::testing::run_python(script, {dir.path()}, dir / "stdout.txt", dir / "stderr.txt");
  const std::string errors = varnholt::testing::read_bytes(dir / "stderr.txt");
  ASSERT_FALSE(status == 3)
      << python << " cannot import PIL; install Debian's python3-pil.\n"
      << errors;
  ASSERT_EQ(status, 0) << "the Pillow reference script failed (" << script << "):\n" << errors;

  std::vector<std::string> mismatches(cases.size());
  for_each_index(cases.size(), [&](std::size_t i) {
    const cv::Mat expected = varnholt::testing::read_ppm(file_path(i, ".pillow.ppm"));
    if (expected.empty()) {
      mismatches[i] = "Pillow wrote no readable image";
      return;
    }
    mismatches[i] = compare_pixels(resize_bilinear(images[i], cases[i].target_width, cases[i].target_height), expected);
  });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ResizeCase& c = cases[i];
    EXPECT_EQ(mismatches[i], "") << "case " << i << ": " << c.width << "x" << c.height << " -> " << c.target_width
                                 << "x" << c.target_height;
  }
}

TEST(ResizeBilinear, ReadsARegionOfALargerImageByItsRows) {
  cv::Mat whole = make_image(800, 600, Content::card, 7);
  cv::Mat region = whole(cv::Rect(21, 13, 752, 548));
  cv::Mat actual = resize_bilinear(region, 734, 534);
  cv::Mat expected = resize_bilinear(region.clone(), 734, 534);
  EXPECT_EQ(cv::norm(actual, expected, cv::NORM_INF), 0.0);
}

// Recognition resizes on the worker thread while the smoke test or another run may resize elsewhere: calls
// that overlap must not share their intermediate images, whatever their sizes.
TEST(ResizeBilinear, OverlappingCallsOfDifferentSizesKeepTheirOwnPixels) {
  const std::vector<ResizeCase> cases = {
      {760, 560, 734, 534, Content::card},  {700, 500, 734, 534, Content::noise},
      {752, 548, 734, 534, Content::edges}, {734, 600, 734, 534, Content::gradient},
      {800, 534, 734, 534, Content::card},  {64, 48, 734, 534, Content::noise},
  };
  std::vector<cv::Mat> images, expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ResizeCase& c = cases[i];
    images.push_back(make_image(c.width, c.height, c.content, 500 + static_cast<std::uint32_t>(i)));
    expected.push_back(resize_bilinear(images.back(), c.target_width, c.target_height));
  }
  constexpr int THREADS = 4;
  constexpr int ROUNDS = 6;
  std::vector<std::string> mismatches(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < ROUNDS && mismatches[t].empty(); ++round) {
        // Each thread walks the cases from another start, so that large and small calls overlap.
        const std::size_t i = (static_cast<std::size_t>(t) + static_cast<std::size_t>(round)) % cases.size();
        std::string mismatch =
            compare_pixels(resize_bilinear(images[i], cases[i].target_width, cases[i].target_height), expected[i]);
        if (!mismatch.empty()) mismatches[t] = "case " + std::to_string(i) + ": " + mismatch;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < THREADS; ++t) EXPECT_EQ(mismatches[t], "") << "thread " << t;
}

TEST(ResizeBilinear, SameSizeGivesAnIndependentCopy) {
  cv::Mat image = make_image(734, 534, Content::noise, 3);
  cv::Mat copy = resize_bilinear(image, 734, 534);
  EXPECT_NE(copy.data, image.data);
  EXPECT_EQ(cv::norm(copy, image, cv::NORM_INF), 0.0);
}

TEST(ResizeBilinear, RejectsEmptyOrOtherImagesAndNonPositiveSizes) {
  struct Case {
    cv::Mat image;
    int width, height;
    std::string message;
  };
  const cv::Mat image(4, 5, CV_8UC3, cv::Scalar(1, 2, 3));
  const std::vector<Case> cases = {
      {cv::Mat(), 734, 534, "cannot resize an empty image"},
      {cv::Mat(0, 5, CV_8UC3), 734, 534, "cannot resize an empty image"},
      {image, 0, 534, "height and width must be > 0"},
      {image, 734, 0, "height and width must be > 0"},
      {image, -1, 534, "height and width must be > 0"},
      {image, 734, -534, "height and width must be > 0"},
      {cv::Mat(4, 5, CV_8UC1), 734, 534, "only 8-bit images with three channels can be resized"},
  };
  for (const Case& c : cases) {
    try {
      resize_bilinear(c.image, c.width, c.height);
      ADD_FAILURE() << c.width << "x" << c.height << " was accepted";
    } catch (const ValueError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace varnholt
