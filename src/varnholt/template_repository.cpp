#include "varnholt/template_repository.hpp"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <map>
#include <set>

#include "varnholt/atomic_file.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/json_reader.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/png_decoder.hpp"
#include "varnholt/recognition_error.hpp"
#include "varnholt/settings.hpp"
#include "varnholt/text.hpp"

namespace varnholt {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Far beyond any real manifest or badge image; a larger file is treated as unreadable rather than loaded.
constexpr std::uintmax_t MAX_MANIFEST_BYTES = 16u << 20;
constexpr std::uintmax_t MAX_TEMPLATE_BYTES = 32u << 20;
// 2048 x 2048, a hundred times the size of a badge; decoded it takes 12 MiB.
constexpr std::uint64_t MAX_TEMPLATE_PIXELS = std::uint64_t{1} << 22;

constexpr double DEFAULT_AUTO_THRESHOLD = 0.9;
constexpr double DEFAULT_REVIEW_THRESHOLD = 0.75;
constexpr double DEFAULT_MINIMUM_MARGIN = 0.04;

const std::string MANIFEST_UNREADABLE = "无法读取图标模板清单：";

// The type names a reader of the manifest knows from JSON's Python form.
std::string type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "NoneType";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "int";
    case Json::value_t::number_float:
      return "float";
    case Json::value_t::string:
      return "str";
    case Json::value_t::array:
      return "list";
    case Json::value_t::object:
      return "dict";
    default:
      return "object";
  }
}

std::string float_text(double value) {
  char buffer[64];
  auto [end, code] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, code == std::errc() ? end : buffer);
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

// A text stays as it is; every other value becomes its printed form, which is never empty.
std::string to_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::null:
      return "None";
    case Json::value_t::boolean:
      return value.get<bool>() ? "True" : "False";
    case Json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return float_text(value.get<double>());
    default:
      return value.dump();
  }
}

std::string field_text(const Json& entry, const char* key) {
  auto found = entry.find(key);
  return found == entry.end() ? std::string() : strip(to_text(*found));
}

// A list gives its elements, a text its characters and an object its keys; other values cannot be walked.
std::vector<Json> walk(const Json& value) {
  std::vector<Json> items;
  if (value.is_array()) {
    items.assign(value.begin(), value.end());
  } else if (value.is_string()) {
    for (char32_t c : utf8_to_u32(value.get_ref<const std::string&>())) items.emplace_back(u32_to_utf8({&c, 1}));
  } else if (value.is_object()) {
    for (auto item = value.begin(); item != value.end(); ++item) items.emplace_back(item.key());
  } else {
    throw TypeError("'" + type_name(value) + "' object is not iterable");
  }
  return items;
}

bool equals_one(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() == 1.0;
  return false;
}

bool ascii_iequals(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Decimal notation with optional sign, point and exponent, or inf/infinity/nan; no value for anything else.
std::optional<double> parse_number_text(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (ascii_iequals(text, "inf") || ascii_iequals(text, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ascii_iequals(text, "nan")) return std::numeric_limits<double>::quiet_NaN();

  size_t i = 0;
  int mantissa_digits = 0;
  int digits_before_point = 0;
  int leading_zeros_after_point = 0;
  bool nonzero_seen = false;
  bool point_seen = false;
  int first_nonzero_position = 0;  // decimal exponent of the first non-zero digit, plus one
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !point_seen) {
      point_seen = true;
    } else if (c >= '0' && c <= '9') {
      ++mantissa_digits;
      if (!point_seen) ++digits_before_point;
      if (c != '0' && !nonzero_seen) {
        nonzero_seen = true;
        first_nonzero_position = point_seen ? -leading_zeros_after_point : digits_before_point;
      }
      if (c == '0' && point_seen && !nonzero_seen) ++leading_zeros_after_point;
    } else {
      break;
    }
  }
  if (mantissa_digits == 0) return std::nullopt;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    size_t exponent_start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == exponent_start) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;

  double value = 0.0;
  auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (code == std::errc::result_out_of_range) {
    // Beyond the range of a double: overflow gives infinity and underflow zero, as a reader of decimals expects.
    bool overflow = first_nonzero_position + exponent > 0;
    value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (code != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

double to_float(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (auto number = parse_number_text(strip(text))) return *number;
    throw ValueError("could not convert string to float: '" + text + "'");
  }
  throw TypeError("float() argument must be a string or a real number, not '" + type_name(value) + "'");
}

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
    return parse_json(text);
  } catch (const ValueError& error) {
    std::throw_with_nested(RecognitionError(MANIFEST_UNREADABLE + error.what()));
  }
}

// Reads and decodes the templates of one library. A file that several entries name (under any name) is
// decoded once and its pixels shared, so the library holds each distinct image once however often it is
// listed.
class TemplateImages {
 public:
  explicit TemplateImages(const fs::path& folder) : _folder(folder) {}

  // The decoded BGR image, or no value when the file cannot be read or is no decodable PNG. Throws
  // DecompressionBombError for a PNG that declares more than MAX_TEMPLATE_PIXELS pixels.
  std::optional<cv::Mat> load(const std::string& name) {
    // A NUL would silently cut the file name short when it reaches the OS.
    if (name.find('\0') != std::string::npos) return std::nullopt;
    std::string bytes;
    try {
      bytes = read_file(_folder / path_from_utf8(name), MAX_TEMPLATE_BYTES);
    } catch (const OSError&) {
      return std::nullopt;
    }
    auto known = _decoded.find(bytes);
    if (known == _decoded.end()) {
      cv::Mat image = decode_png(bytes, MAX_TEMPLATE_PIXELS);
      known = _decoded.emplace(std::move(bytes), std::move(image)).first;
    }
    if (known->second.empty()) return std::nullopt;
    return known->second;
  }

 private:
  fs::path _folder;
  std::map<std::string, cv::Mat> _decoded;  // by file content
};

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

TemplateRepository::TemplateRepository(const fs::path& folder) : folder_(folder) {
  auto manifest = std::make_shared<const Json>(parse_manifest(folder_ / "manifest.json"));
  if (!manifest->is_object()) {
    throw TypeError("the template manifest must hold a JSON object, not '" + type_name(*manifest) + "'");
  }
  auto version = manifest->find("schema_version");
  if (version == manifest->end() || !equals_one(*version)) throw RecognitionError("图标模板清单版本不受支持");
  // OpenCV is linked into the program, so the image components cannot be missing here.

  std::vector<Template> templates;
  TemplateImages images(folder_);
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
      if (auto image = images.load(to_text(file))) {
        templates.push_back(Template{icon_id, name, category, *image});
      }
    }
  }
  if (templates.empty()) throw RecognitionError("图标模板库为空或全部损坏");

  manifest_ = std::move(manifest);
  templates_ = std::move(templates);
  auto_threshold_ = threshold(*manifest_, "auto_threshold", DEFAULT_AUTO_THRESHOLD);
  review_threshold_ = threshold(*manifest_, "review_threshold", DEFAULT_REVIEW_THRESHOLD);
  minimum_margin_ = threshold(*manifest_, "minimum_margin", DEFAULT_MINIMUM_MARGIN);
}

int TemplateRepository::icon_count() const {
  std::set<std::string> ids;
  for (const Template& item : templates_) ids.insert(item.icon_id);
  return static_cast<int>(ids.size());
}

}  // namespace varnholt
