#include "varnholt/json_reader.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace varnholt
