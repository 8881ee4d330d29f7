#include "varnholt/json_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "varnholt/errors.hpp"

namespace varnholt {
namespace {

using nlohmann::ordered_json;

TEST(WriteJson, LaysOutNestedValuesWithCrLfAndNoFinalLineEnd) {
  ordered_json value = ordered_json::object();
  value["qq_exe"] = "C:\\Program Files\\Tencent\\QQ\\Bin\\QQ.exe";
  value["count"] = 3;
  value["list"] = {1, "二"};
  value["empty_list"] = ordered_json::array();
  value["empty_map"] = ordered_json::object();
  value["nested"] = {{"ok", true}, {"none", nullptr}};
  EXPECT_EQ(write_json(value),
            "{\r\n"
            "  \"qq_exe\": \"C:\\\\Program Files\\\\Tencent\\\\QQ\\\\Bin\\\\QQ.exe\",\r\n"
            "  \"count\": 3,\r\n"
            "  \"list\": [\r\n"
            "    1,\r\n"
            "    \"二\"\r\n"
            "  ],\r\n"
            "  \"empty_list\": [],\r\n"
            "  \"empty_map\": {},\r\n"
            "  \"nested\": {\r\n"
            "    \"ok\": true,\r\n"
            "    \"none\": null\r\n"
            "  }\r\n"
            "}");
}

TEST(WriteJson, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string text;
    std::string written;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"plain / slash", "\"plain / slash\""},
           {"quote \" back \\", "\"quote \\\" back \\\\\""},
           {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
           {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
           {std::string("nul\0", 4), "\"nul\\u0000\""},
           {"\x7f", "\"\x7f\""},
           {"中文 U+2028:\u2028", "\"中文 U+2028:\u2028\""},
       }) {
    EXPECT_EQ(write_json(ordered_json(c.text)), c.written) << c.written;
  }
}

TEST(WriteJson, RejectsTextThatIsNotUtf8) {
  EXPECT_THROW(write_json(ordered_json{{"k", std::string("\xff")}}), ValueError);
}

TEST(WriteJson, KeepsKeyOrderOfTheMap) {
  ordered_json value = ordered_json::object();
  value["z"] = 1;
  value["a"] = 2;
  EXPECT_EQ(write_json(value), "{\r\n  \"z\": 1,\r\n  \"a\": 2\r\n}");
}

}  // namespace
}  // namespace varnholt
