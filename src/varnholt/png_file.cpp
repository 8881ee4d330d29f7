#include "varnholt/png_file.hpp"

#include <exception>
#include <opencv2/imgcodecs.hpp>
#include <string_view>
#include <vector>

#include "varnholt/file_io.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/paths.hpp"

namespace varnholt {

void write_png_file(const cv::Mat& image, const std::filesystem::path& path) {
  const std::string message = "cannot encode image as PNG: '" + path_to_utf8(path) + "'";
  // Encoded to memory and written through our own file helper: cv::imwrite would open the file by its ANSI
  // name on Windows. OpenCV reports a refused image either way, by its result or by an exception.
  std::vector<unsigned char> png;
  bool encoded = false;
  try {
    encoded = cv::imencode(".png", image, png);
  } catch (const cv::Exception&) {
    std::throw_with_nested(OSError(message));
  }
  if (!encoded) throw OSError(message);
  write_file(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace varnholt
