#include "varnholt/json_reader.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace varnholt {
namespace {

std::string nested(int depth, char open, char close) {
  std::string inner = open == '{' ? "" : "0";
  std::string text;
  for (int i = 0; i < depth; ++i) text += open == '{' ? std::string("{\"k\":") : std::string(1, open);
  text += open == '{' ? "0" : inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonReader, ParsesAsTheParserDoes) {
  const char* text = R"({"b": [1, 2.5, null, true, "x"], "a": {"c": {}}, "b": "last wins"})";
  EXPECT_EQ(parse_json(text).dump(), nlohmann::ordered_json::parse(text).dump());
  EXPECT_EQ(parse_json(text).dump(), R"({"b":"last wins","a":{"c":{}}})");
}

// An object of `count` members "k<i % distinct>": i, so that keys repeat once `count` exceeds `distinct`.
std::string object_of(int count, int distinct) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) {
    text += (i ? ",\"k" : "\"k") + std::to_string(i % distinct) + "\":" + std::to_string(i);
  }
  return text + "}";
}

TEST(JsonReader, EveryShapeParsesAsTheParserDoes) {
  struct Shape {
    std::string text;
    const char* label;
  };
  for (const Shape& shape : std::vector<Shape>{
           {object_of(15, 15), "an object just too small for an index"},
           {object_of(16, 16), "an object as large as the index starts"},
           {object_of(40, 10), "a small object, each key four times"},
           {object_of(400, 300), "a large object whose first keys come again after the index is built"},
           {"[" + object_of(30, 20) + "," + object_of(30, 20) + ",{\"n\":" + object_of(20, 17) + "}]",
            "large objects side by side and nested"},
           {R"({"a":{"b":[{"c":1},{"c":2}]},"a":[[],{}],"k":"\u00e9\ud83d\ude00"})", "a repeated key taking another shape"},
           {"[" + std::string(500, '[') + object_of(20, 5) + std::string(500, ']') + "]", "an object deep down"},
           {R"("just text")", "a scalar"},
       }) {
    EXPECT_EQ(parse_json(shape.text).dump(), nlohmann::ordered_json::parse(shape.text).dump()) << shape.label;
  }
}

TEST(JsonReader, NestingUpToTheLimitParsesAndDeeperIsNoJson) {
  for (auto [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
    EXPECT_NO_THROW(parse_json(nested(MAX_JSON_DEPTH, open, close))) << open;
    EXPECT_EQ(testing::failure_of([&] { parse_json(nested(MAX_JSON_DEPTH + 1, open, close)); }),
              "ValueError: JSON nested deeper than 512 levels")
        << open;
  }
  // Refused as the nesting opens, so a file of any depth costs no more than the limit.
  EXPECT_EQ(testing::failure_of([&] { parse_json(std::string(10'000'000, '[')); }),
            "ValueError: JSON nested deeper than 512 levels");
}

TEST(JsonReader, SyntaxErrorsAndHugeNumbersAreValueErrors) {
  for (const char* text : {"", "{", "[1,]", "1e400", "{\"a\" 1}"}) {
    EXPECT_EQ(testing::failure_of([&] { parse_json(text); }).rfind("ValueError: [json.exception.", 0), 0u) << text;
  }
}

// The parser's own complaint, word for word, for errors anywhere in a text, invalid UTF-8 included.
TEST(JsonReader, ErrorsCarryTheParsersOwnMessage) {
  for (const std::string& text : std::vector<std::string>{
           "{\"a\": [1, 2,, 3]}", "[1e400]", "{\"k\": \"\xff\"}", "[\"\xc3\"]", object_of(20, 20) + "x",
           "\xef\xbb\xbf[1] 2", "{\"a\":1}}"}) {
    std::string expected;
    try {
      ADD_FAILURE() << "no error in " << nlohmann::ordered_json::parse(text).dump();
    } catch (const nlohmann::ordered_json::exception& error) {
      expected = std::string("ValueError: ") + error.what();
    }
    EXPECT_EQ(testing::failure_of([&] { parse_json(text); }), expected) << text;
  }
}

}  // namespace
}  // namespace varnholt
