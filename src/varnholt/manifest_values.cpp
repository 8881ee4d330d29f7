#include "varnholt/manifest_values.hpp"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "varnholt/errors.hpp"
#include "varnholt/text.hpp"

namespace varnholt::manifest_values {

using Json = nlohmann::ordered_json;

namespace {

std::string float_text(double value) {
  char buffer[64];
  auto [end, code] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, code == std::errc() ? end : buffer);
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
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

}  // namespace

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

}  // namespace varnholt::manifest_values
