// UTF-8 text helpers shared by the parsers and writers: validation, code points, the Unicode white space
// that the system strips, decimal digits of any script, lower case and line splitting.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt {

bool is_valid_utf8(std::string_view text);

// The length of the longest prefix of `text` that is whole, valid UTF-8 characters (overlong forms,
// surrogates and values above U+10FFFF are invalid). Equals text.size() exactly when the text is valid.
std::size_t valid_utf8_prefix(std::string_view text);

// Throws the UnicodeDecodeError for an invalid byte at `position` (a byte offset) of a text or file.
[[noreturn]] void throw_invalid_utf8(std::size_t position);

// Decodes valid UTF-8 into code points; throws throw_invalid_utf8's error for the first bad byte otherwise.
std::u32string utf8_to_u32(std::string_view text);
std::string u32_to_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t code_point);

// Space, tab, LF, VT, FF, CR, U+001C-U+001F, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000. U+FEFF is not white space.
bool is_unicode_space(char32_t c);
std::string strip(std::string_view text);
std::string rstrip(std::string_view text);

// A decimal digit of any script (general category Nd).
bool is_decimal_digit(char32_t c);

// Full Unicode lower case (as in "İ" -> "i̇"), locale-independent.
std::string to_lower(std::string_view text);

// Splits at LF, CR, CR LF, VT, FF, U+001C-U+001E, U+0085, U+2028 and U+2029; the breaks are dropped and a
// final break opens no empty last line.
std::vector<std::string> split_lines(std::string_view text);

// True when the text starts with the UTF-8 byte-order mark.
bool has_utf8_bom(std::string_view bytes);

}  // namespace varnholt
