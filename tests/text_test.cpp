#include "varnholt/text.hpp"

#include <gtest/gtest.h>

#include "varnholt/errors.hpp"

namespace varnholt {
namespace {

TEST(Text, StripRemovesUnicodeWhiteSpaceButKeepsZeroWidthNoBreakSpace) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {" \t\n\v\f\r12345\r\n", "12345"},
           {"\x1c\x1d\x1e\x1f" "a", "a"},
           {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000号\u3000", "号"},
           {"\ufeff12345", "\ufeff12345"},
           {"\u200b1\u200b", "\u200b1\u200b"},  // zero-width space is no white space
           {"  ", ""},
           {"", ""},
       }) {
    EXPECT_EQ(strip(c.in), c.out) << c.in;
  }
  EXPECT_EQ(rstrip("  a b \u3000\n"), "  a b");
}

TEST(Text, DecimalDigitsOfAnyScript) {
  for (char32_t digit : {U'0', U'9', U'٣', U'५', U'９', U'𝟘'}) EXPECT_TRUE(is_decimal_digit(digit)) << int(digit);
  for (char32_t other : {U'a', U'/', U':', U'²', U'½', U'五', U'Ⅻ'}) EXPECT_FALSE(is_decimal_digit(other)) << int(other);
}

TEST(Text, LowerCaseIsFullUnicodeMapping) {
  EXPECT_EQ(to_lower("C:\\Program Files\\QQ.EXE"), "c:\\program files\\qq.exe");
  EXPECT_EQ(to_lower("ÄÖÜ ΣΑΣ 腾讯"), "äöü σας 腾讯");
  EXPECT_EQ(to_lower("İ"), "i\u0307");
}

TEST(Text, SplitLinesAtEveryUnicodeLineBoundary) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string in;
    Lines out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
           {"a\vb\fc\x1c" "d\x1d" "e\x1e" "f", {"a", "b", "c", "d", "e", "f"}},
           {"a\u0085b\u2028c\u2029d", {"a", "b", "c", "d"}},
           {"a\x1f" "b", {"a\x1f" "b"}},  // unit separator is white space but no line break
           {"a\n", {"a"}},
           {"a\n\n", {"a", ""}},
           {"\r\n\r\n", {"", ""}},
           {"\n\r", {"", ""}},
           {"", {}},
       }) {
    EXPECT_EQ(split_lines(c.in), c.out) << c.in;
  }
}

TEST(Text, Utf8ValidationRejectsMalformedSequences) {
  for (std::string good : {"", "abc", "中文", "\U0001F600", "\xc2\x80"}) EXPECT_TRUE(is_valid_utf8(good)) << good;
  for (std::string bad : {"\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe4\xb8",
                          "a\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad));
    EXPECT_THROW(utf8_to_u32(bad), UnicodeDecodeError);
  }
}

TEST(Text, ValidUtf8PrefixEndsBeforeTheFirstBadOrCutCharacter) {
  struct Case {
    std::string text;
    size_t prefix;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"abcdefgh", 8},
           {"abcdefgh\xff", 8},
           {"abcdefghi\x80", 9},
           {"\xc2\x80\xdf\xbf", 4},
           {"a\xc1\xbf", 1},  // overlong two-byte form
           {"\xe0\xa0\x80\xef\xbf\xbf", 6},
           {"\xe0\x9f\xbf", 0},              // overlong three-byte form
           {"\xed\x9f\xbf\xed\xa0\x80", 3},  // U+D7FF, then a surrogate
           {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", 8},
           {"\xf0\x8f\xbf\xbf", 0},  // overlong four-byte form
           {"\xf4\x90\x80\x80", 0},  // above U+10FFFF
           {"\xf5\x80\x80\x80", 0},
           {"ab\xe4\xb8", 2},  // cut off at the end
           {"ab\xe4\xb8x", 2},
           {"12345678\xf0\x9f\x98", 8},
       }) {
    EXPECT_EQ(valid_utf8_prefix(c.text), c.prefix) << c.text;
  }
}

TEST(Text, RoundTripsCodePoints) {
  std::string text = "a中\U0001F600";
  EXPECT_EQ(utf8_to_u32(text), U"a中\U0001F600");
  EXPECT_EQ(u32_to_utf8(utf8_to_u32(text)), text);
  EXPECT_TRUE(has_utf8_bom("\xEF\xBB\xBF{}"));
  EXPECT_FALSE(has_utf8_bom("\xEF\xBB"));
}

}  // namespace
}  // namespace varnholt
