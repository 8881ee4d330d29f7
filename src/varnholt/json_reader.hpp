// Parsing the JSON files the system reads (settings.json, the template manifest), with a bound on nesting so
// that no thread's stack runs out on a damaged or hostile file.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace varnholt {

// Arrays and objects nested deeper than this are refused; real files nest two or three levels.
inline constexpr int MAX_JSON_DEPTH = 512;

// The value of the JSON text. Throws ValueError with the parser's complaint for text that is no JSON (a
// number beyond the range of a double, and nesting deeper than MAX_JSON_DEPTH, included). A leading
// byte-order mark is skipped as the parser does: callers that refuse it test for it first.
nlohmann::ordered_json parse_json(std::string_view text);

}  // namespace varnholt
