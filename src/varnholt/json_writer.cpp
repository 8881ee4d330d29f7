#include "varnholt/json_writer.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "varnholt/errors.hpp"
#include "varnholt/text.hpp"

namespace varnholt {

namespace {

void write_string(std::string& out, const std::string& text) {
  if (!is_valid_utf8(text)) throw ValueError("text is not valid UTF-8 and has no JSON form");
  out.push_back('"');
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20) {
          static const char* digits = "0123456789abcdef";
          out += "\\u00";
          out.push_back(digits[byte >> 4]);
          out.push_back(digits[byte & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void write_number(std::string& out, const nlohmann::ordered_json& value) {
  if (value.is_number_float()) {
    double number = value.get<double>();
    if (std::isnan(number)) {
      out += "NaN";
      return;
    }
    if (std::isinf(number)) {
      out += number > 0 ? "Infinity" : "-Infinity";
      return;
    }
  }
  out += value.dump();
}

void write_value(std::string& out, const nlohmann::ordered_json& value, int depth) {
  auto newline = [&](int level) {
    out += "\r\n";
    out.append(static_cast<size_t>(level) * 2, ' ');
  };
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        write_string(out, key);
        out += ": ";
        write_value(out, member, depth + 1);
      }
      newline(depth);
      out.push_back('}');
      return;
    }
    case nlohmann::json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& member : value) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        write_value(out, member, depth + 1);
      }
      newline(depth);
      out.push_back(']');
      return;
    }
    case nlohmann::json::value_t::string: write_string(out, value.get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: write_number(out, value); return;
    case nlohmann::json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case nlohmann::json::value_t::null: out += "null"; return;
    default: throw TypeError("value of this kind has no JSON form");
  }
}

}  // namespace

std::string write_json(const nlohmann::ordered_json& value) {
  std::string out;
  write_value(out, value, 0);
  return out;
}

}  // namespace varnholt
