#include "varnholt/rgb_image_file.hpp"

#include <limits>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "varnholt/errors.hpp"
#include "varnholt/file_io.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/png_decoder.hpp"

namespace varnholt {

namespace {

// Eight times a large screen: a screen copy never comes near it.
constexpr std::uint64_t MAX_IMAGE_PIXELS = std::uint64_t{1} << 26;

}  // namespace

void save_rgb_image(const platform::RgbImage& image, const std::filesystem::path& path) {
  // OpenCV keeps pixels as BGR. Encoding to memory and writing through our own file helper keeps Chinese
  // folder names intact on Windows, where cv::imwrite would open the file by its ANSI name.
  cv::Mat rgb(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.pixels.data()));
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  std::string extension = path_to_utf8(path.extension());
  std::vector<std::uint8_t> bytes;
  bool encoded = false;
  try {
    encoded = !extension.empty() && cv::imencode(extension, bgr, bytes);
  } catch (const cv::Exception&) {
    encoded = false;
  }
  if (!encoded) throw ValueError("unknown file extension: " + extension);
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

platform::RgbImage load_rgb_image(const std::filesystem::path& path) {
  std::string bytes = read_file(path, std::numeric_limits<std::uintmax_t>::max());
  cv::Mat bgr = decode_png(bytes, MAX_IMAGE_PIXELS);
  if (bgr.empty()) throw ValueError("cannot decode image: " + path_to_utf8(path));
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  platform::RgbImage image{rgb.cols, rgb.rows, {}};
  image.pixels.assign(rgb.data, rgb.data + rgb.total() * 3);
  return image;
}

}  // namespace varnholt
