#include "varnholt/rgb_image_file.hpp"

#include <cctype>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>

#include "varnholt/errors.hpp"
#include "varnholt/file_io.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/png_decoder.hpp"
#include "varnholt/png_encoder.hpp"

namespace varnholt {

namespace {

// Eight times a large screen: a screen copy never comes near it.
constexpr std::uint64_t MAX_IMAGE_PIXELS = std::uint64_t{1} << 26;

// Image formats go by the extension, in any case; PNG is the only one the system writes.
bool is_png_extension(const std::string& extension) {
  if (extension.size() != 4) return false;
  std::string lower = extension;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == ".png";
}

}  // namespace

void save_rgb_image(const platform::RgbImage& image, const std::filesystem::path& path) {
  const std::string extension = path_to_utf8(path.extension());
  if (!is_png_extension(extension)) throw ValueError("unknown file extension: " + extension);
  const cv::Mat rgb(image.height, image.width, CV_8UC3, const_cast<std::uint8_t*>(image.pixels.data()));
  std::optional<std::string> png = encode_png(rgb, ChannelOrder::rgb);
  if (!png) throw ValueError("cannot encode image as PNG: " + path_to_utf8(path));
  write_file(path, *png);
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
