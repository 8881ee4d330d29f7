#include "recognition_fixtures.hpp"

#include <cctype>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "test_support.hpp"
#include "varnholt/png_decoder.hpp"
#include "varnholt/png_encoder.hpp"

namespace varnholt::testing {

cv::Mat solid(int width, int height, cv::Vec3b colour) { return cv::Mat(height, width, CV_8UC3, colour); }

std::string png_bytes(const cv::Mat& bgr) {
  std::optional<std::string> bytes = encode_png(bgr, ChannelOrder::bgr);
  if (!bytes) throw std::runtime_error("cannot encode PNG");
  return *bytes;
}

void write_png(const std::filesystem::path& path, const cv::Mat& bgr) { write_bytes(path, png_bytes(bgr)); }

cv::Mat read_png(const std::filesystem::path& path) {
  return decode_png(read_bytes(path), std::numeric_limits<std::uint64_t>::max());
}

cv::Mat read_ppm(const std::filesystem::path& path) {
  std::istringstream in(read_bytes(path));
  std::string magic;
  int width = 0, height = 0, max_value = 0;
  if (!(in >> magic >> width >> height >> max_value) || magic != "P6" || max_value != 255) return {};
  if (width <= 0 || height <= 0 || !std::isspace(in.get())) return {};
  cv::Mat image(height, width, CV_8UC3);
  const auto size = static_cast<std::streamsize>(image.total() * 3);
  if (!in.read(reinterpret_cast<char*>(image.data), size) || in.peek() != EOF) return {};
  return image;
}

std::string png_chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  std::uint32_t crc = 0xffffffffu;
  for (char byte : body) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
  }
  crc = ~crc;
  auto big_endian = [](std::uint32_t value) {
    return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  };
  return big_endian(static_cast<std::uint32_t>(data.size())) + body + big_endian(crc);
}

void paste(cv::Mat& card, const cv::Mat& image, int x, int y) {
  image.copyTo(card(cv::Rect(x, y, image.cols, image.rows)));
}

cv::Mat shipped_template(const std::string& file_name) {
  return read_png(source_root() / "resources" / "icon_templates" / file_name);
}

void write_library(const std::filesystem::path& folder, const std::vector<TestIcon>& icons, const std::string& extra) {
  std::string manifest = R"({"schema_version": 1, )";
  if (!extra.empty()) manifest += extra + ", ";
  manifest += R"("icons": [)";
  for (size_t i = 0; i < icons.size(); ++i) {
    if (i > 0) manifest += ", ";
    manifest += R"({"id": ")" + icons[i].id + R"(", "name": ")" + icons[i].name + R"(", "templates": [)";
    for (size_t n = 0; n < icons[i].images.size(); ++n) {
      std::string file = icons[i].id + "_" + std::to_string(n) + ".png";
      write_png(folder / file, icons[i].images[n]);
      manifest += (n > 0 ? ", \"" : "\"") + file + "\"";
    }
    manifest += "]}";
  }
  manifest += "]}";
  write_bytes(folder / "manifest.json", manifest);
}

}  // namespace varnholt::testing
