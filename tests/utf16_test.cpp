#include "varnholt/platform/utf16.hpp"

#include <gtest/gtest.h>

namespace varnholt::platform {
namespace {

TEST(Utf16, RoundTripsEveryPlaneOfText) {
  for (const char* text : {"", "QQ", "资料卡 12345", "é\t\x7F", "\xF0\x9F\x98\x80 emoji", "\xEF\xBF\xBF"}) {
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text) << text;
  }
  EXPECT_EQ(utf8_to_utf16("资料"), u"资料");
  EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
  EXPECT_EQ(utf16_to_utf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

TEST(Utf16, MalformedInputBecomesOneReplacementPerBadSequence) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  for (const Case& c : {
           Case{"a\xFF" "b", u"a\xFFFD" "b"},              // a byte that starts nothing
           Case{"\xC0\xAF", u"\xFFFD"},                      // overlong "/"
           Case{"\xE8\xB5", u"\xFFFD"},                      // cut short at the end
           Case{"\xE8\xB5x", u"\xFFFDx"},                    // cut short before ASCII
           Case{"\xED\xA0\x80", u"\xFFFD"},                  // an encoded surrogate
           Case{"\xF4\x90\x80\x80", u"\xFFFD"},              // beyond U+10FFFF
           Case{"\x80\x80", u"\xFFFD\xFFFD"},                // stray continuation bytes
       }) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
  }
  EXPECT_EQ(utf16_to_utf8(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf16_to_utf8(u"\xDC00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace varnholt::platform
