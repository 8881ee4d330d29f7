#include "varnholt/template_repository.hpp"

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <set>

#include "varnholt/errors.hpp"
#include "varnholt/file_io.hpp"
#include "varnholt/manifest_values.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/recognition_error.hpp"
#include "varnholt/resource_search.hpp"
#include "varnholt/text.hpp"

namespace varnholt {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using manifest_values::equals_one;
using manifest_values::field_text;
using manifest_values::to_float;
using manifest_values::to_text;
using manifest_values::type_name;
using manifest_values::walk;

namespace {

// Far beyond any real manifest or badge image; a larger file is treated as unreadable rather than loaded.
constexpr std::uintmax_t MAX_MANIFEST_BYTES = 16u << 20;
constexpr std::uintmax_t MAX_TEMPLATE_BYTES = 32u << 20;

constexpr double DEFAULT_AUTO_THRESHOLD = 0.9;
constexpr double DEFAULT_REVIEW_THRESHOLD = 0.75;
constexpr double DEFAULT_MINIMUM_MARGIN = 0.04;

const std::string MANIFEST_UNREADABLE = "无法读取图标模板清单：";

double threshold(const Json& manifest, const char* key, double fallback) {
  auto found = manifest.find(key);
  return found == manifest.end() ? fallback : to_float(*found);
}

Json parse_manifest(const fs::path& path) {
  std::string text;
  try {
    text = read_file(path, MAX_MANIFEST_BYTES);
  } catch (const OSError& error) {
    std::throw_with_nested(RecognitionError(MANIFEST_UNREADABLE + error.what()));
  }
  if (!is_valid_utf8(text)) utf8_to_u32(text);  // throws the UnicodeDecodeError that names the offset
  // The manifest is read as plain UTF-8, so a byte-order mark is a stray character that no JSON may start with.
  if (has_utf8_bom(text)) {
    fail_with_cause(MANIFEST_UNREADABLE + "Unexpected UTF-8 BOM: line 1 column 1 (char 0)",
                    ValueError("Unexpected UTF-8 BOM: line 1 column 1 (char 0)"));
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {  // a syntax error, or a number beyond the range of a double
    fail_with_cause(MANIFEST_UNREADABLE + error.what(), ValueError(error.what()));
  }
}

// The decoded BGR image, or no value when the file cannot be read or decoded.
std::optional<cv::Mat> load_template_image(const fs::path& folder, const std::string& name) {
  // A NUL would silently cut the file name short when it reaches the OS.
  if (name.find('\0') != std::string::npos) return std::nullopt;
  std::string bytes;
  try {
    bytes = read_file(folder / path_from_utf8(name), MAX_TEMPLATE_BYTES);
  } catch (const OSError&) {
    return std::nullopt;
  }
  // OpenCV asserts on an empty buffer instead of reporting that there is no image.
  if (bytes.empty()) return std::nullopt;
  cv::Mat buffer(1, static_cast<int>(bytes.size()), CV_8UC1, bytes.data());
  cv::Mat image = cv::imdecode(buffer, cv::IMREAD_COLOR);
  if (image.empty()) return std::nullopt;
  return image;
}

}  // namespace

std::optional<fs::path> find_template_folder() { return find_template_folder(resource_roots()); }

std::optional<fs::path> find_template_folder(const std::vector<fs::path>& roots) {
  for (const fs::path& root : roots) {
    for (const fs::path& candidate :
         {root / "resources" / "icon_templates", root / "assets" / "icon_templates", root / "icon_templates"}) {
      if (is_existing_file(candidate / "manifest.json")) return candidate;
    }
  }
  return std::nullopt;
}

TemplateRepository::TemplateRepository(const fs::path& folder) : _folder(folder) {
  auto manifest = std::make_shared<const Json>(parse_manifest(_folder / "manifest.json"));
  if (!manifest->is_object()) {
    throw TypeError("the template manifest must hold a JSON object, not '" + type_name(*manifest) + "'");
  }
  auto version = manifest->find("schema_version");
  if (version == manifest->end() || !equals_one(*version)) throw RecognitionError("图标模板清单版本不受支持");
  // OpenCV is linked into the program, so the image components cannot be missing here.

  std::vector<Template> templates;
  auto icons = manifest->find("icons");
  for (const Json& entry : icons == manifest->end() ? std::vector<Json>() : walk(*icons)) {
    if (!entry.is_object()) throw TypeError("an icon entry must be a JSON object, not '" + type_name(entry) + "'");
    std::string icon_id = field_text(entry, "id");
    std::string name = field_text(entry, "name");
    std::string category = field_text(entry, "category");
    if (icon_id.empty() || name.empty()) continue;
    auto files = entry.find("templates");
    if (files == entry.end()) continue;
    for (const Json& file : walk(*files)) {
      if (auto image = load_template_image(_folder, to_text(file))) {
        templates.push_back(Template{icon_id, name, category, *image});
      }
    }
  }
  if (templates.empty()) throw RecognitionError("图标模板库为空或全部损坏");

  _manifest = std::move(manifest);
  _templates = std::move(templates);
  _auto_threshold = threshold(*_manifest, "auto_threshold", DEFAULT_AUTO_THRESHOLD);
  _review_threshold = threshold(*_manifest, "review_threshold", DEFAULT_REVIEW_THRESHOLD);
  _minimum_margin = threshold(*_manifest, "minimum_margin", DEFAULT_MINIMUM_MARGIN);
}

int TemplateRepository::icon_count() const {
  std::set<std::string> ids;
  for (const Template& item : _templates) ids.insert(item.icon_id);
  return static_cast<int>(ids.size());
}

}  // namespace varnholt
