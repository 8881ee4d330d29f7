#include "varnholt/png_file.hpp"

#include <optional>
#include <string>

#include "varnholt/errors.hpp"
#include "varnholt/file_io.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/png_encoder.hpp"

namespace varnholt {

void write_png_file(const cv::Mat& image, const std::filesystem::path& path) {
  std::optional<std::string> png = encode_png(image, ChannelOrder::bgr);
  if (!png) throw OSError("cannot encode image as PNG: '" + path_to_utf8(path) + "'");
  write_file(path, *png);
}

}  // namespace varnholt
