#include "varnholt/text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstring>

#include "varnholt/errors.hpp"

namespace varnholt {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when it is not one (overlongs, surrogates and values
// above U+10FFFF rejected, as strict decoders do).
size_t sequence_length(std::string_view text, size_t i, char32_t& code_point) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  size_t length;
  char32_t value;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code_point = value;
  return length;
}

bool is_line_break(char32_t c) {
  return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1E) || c == 0x85 ||
         c == 0x2028 || c == 0x2029;
}

}  // namespace

size_t valid_utf8_prefix(std::string_view text) {
  // The rules of sequence_length, unrolled: number lists and paths are checked whole, byte by byte.
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  auto continuation = [&](size_t k) { return (bytes[k] & 0xC0) == 0x80; };
  size_t i = 0;
  while (i < size) {
    // Mostly ASCII: eight bytes without a high bit are eight whole characters.
    if (std::uint64_t word; i + sizeof word <= size) {
      std::memcpy(&word, bytes + i, sizeof word);
      if ((word & HIGH_BITS) == 0) {
        i += sizeof word;
        continue;
      }
    }
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      i += 1;
    } else if (lead < 0xC2) {  // a continuation byte, or the lead of an overlong form of ASCII
      return i;
    } else if (lead < 0xE0) {
      if (i + 2 > size || !continuation(i + 1)) return i;
      i += 2;
    } else if (lead < 0xF0) {
      if (i + 3 > size || !continuation(i + 1) || !continuation(i + 2)) return i;
      // An overlong form, a surrogate.
      if ((lead == 0xE0 && bytes[i + 1] < 0xA0) || (lead == 0xED && bytes[i + 1] >= 0xA0)) return i;
      i += 3;
    } else if (lead < 0xF5) {
      if (i + 4 > size || !continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return i;
      // An overlong form, a value above U+10FFFF.
      if ((lead == 0xF0 && bytes[i + 1] < 0x90) || (lead == 0xF4 && bytes[i + 1] >= 0x90)) return i;
      i += 4;
    } else {
      return i;
    }
  }
  return i;
}

bool is_valid_utf8(std::string_view text) { return valid_utf8_prefix(text) == text.size(); }

void throw_invalid_utf8(size_t position) {
  throw UnicodeDecodeError("'utf-8' codec can't decode byte at position " + std::to_string(position) +
                           ": invalid UTF-8");
}

std::u32string utf8_to_u32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  char32_t code_point;
  for (size_t i = 0; i < text.size();) {
    size_t length = sequence_length(text, i, code_point);
    if (length == 0) throw_invalid_utf8(i);
    out.push_back(code_point);
    i += length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string u32_to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string strip(std::string_view text) {
  std::u32string points = utf8_to_u32(text);
  size_t begin = 0, end = points.size();
  while (begin < end && is_unicode_space(points[begin])) ++begin;
  while (end > begin && is_unicode_space(points[end - 1])) --end;
  return u32_to_utf8(std::u32string_view(points).substr(begin, end - begin));
}

std::string rstrip(std::string_view text) {
  std::u32string points = utf8_to_u32(text);
  size_t end = points.size();
  while (end > 0 && is_unicode_space(points[end - 1])) --end;
  return u32_to_utf8(std::u32string_view(points).substr(0, end));
}

bool is_decimal_digit(char32_t c) {
  if (c >= '0' && c <= '9') return true;
  if (c < 0x80) return false;
  return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

std::string to_lower(std::string_view text) {
  bool ascii = true;
  for (char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) {
    std::string out(text);
    for (char& ch : out) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
  }
  // ICU works in UTF-16; full case mapping can grow the text, so size the output by a first pass.
  UErrorCode status = U_ZERO_ERROR;
  int32_t utf16_length = 0;
  u_strFromUTF8(nullptr, 0, &utf16_length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) throw UnicodeDecodeError("invalid UTF-8 text");
  std::u16string source(static_cast<size_t>(utf16_length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(source.data(), utf16_length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) throw UnicodeDecodeError("invalid UTF-8 text");
  std::u16string lowered(source.size() * 3 + 1, u'\0');
  status = U_ZERO_ERROR;
  int32_t lowered_length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source.data(),
                                        utf16_length, "", &status);
  if (U_FAILURE(status)) throw ValueError("lower-case mapping failed");
  lowered.resize(static_cast<size_t>(lowered_length));
  std::string out;
  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &out_length, lowered.data(), lowered_length, &status);
  out.resize(static_cast<size_t>(out_length));
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), out_length, nullptr, lowered.data(), lowered_length, &status);
  if (U_FAILURE(status)) throw ValueError("lower-case mapping failed");
  return out;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  char32_t c;
  size_t line_start = 0;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    if (byte < 0x80) {
      c = byte;
    } else {
      length = sequence_length(text, i, c);
      if (length == 0) throw UnicodeDecodeError("invalid UTF-8 at position " + std::to_string(i));
    }
    if (!is_line_break(c)) {
      i += length;
      continue;
    }
    lines.emplace_back(text.substr(line_start, i - line_start));
    i += length;
    if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
    line_start = i;
  }
  if (line_start < text.size()) lines.emplace_back(text.substr(line_start));
  return lines;
}

bool has_utf8_bom(std::string_view bytes) { return bytes.substr(0, 3) == "\xEF\xBB\xBF"; }

}  // namespace varnholt
