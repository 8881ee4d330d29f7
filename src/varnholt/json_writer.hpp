// The exact layout of the JSON files the system writes (settings.json, run_meta.json): two blanks per level,
// ": " between key and value, keys in map order, non-ASCII as itself, only JSON's required escapes
// (lower-case \u00xx), CR LF line ends and no line end after the last bracket.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace varnholt {

// Throws ValueError for a text that is not valid UTF-8 (it has no JSON form).
std::string write_json(const nlohmann::ordered_json& value);

}  // namespace varnholt
