#include "recognition_fixtures.hpp"

#include <opencv2/imgcodecs.hpp>
#include <stdexcept>

#include "test_support.hpp"

namespace varnholt::testing {

cv::Mat solid(int width, int height, cv::Vec3b colour) { return cv::Mat(height, width, CV_8UC3, colour); }

std::string png_bytes(const cv::Mat& bgr) {
  std::vector<unsigned char> bytes;
  if (!cv::imencode(".png", bgr, bytes)) throw std::runtime_error("cannot encode PNG");
  return std::string(bytes.begin(), bytes.end());
}

void write_png(const std::filesystem::path& path, const cv::Mat& bgr) { write_bytes(path, png_bytes(bgr)); }

cv::Mat read_png(const std::filesystem::path& path) {
  std::string bytes = read_bytes(path);
  return cv::imdecode(std::vector<unsigned char>(bytes.begin(), bytes.end()), cv::IMREAD_COLOR);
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
