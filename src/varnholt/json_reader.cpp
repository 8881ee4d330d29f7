#include "varnholt/json_reader.hpp"

#include <nlohmann/json.hpp>

#include "varnholt/errors.hpp"

namespace varnholt {

using Json = nlohmann::ordered_json;

Json parse_json(std::string_view text) {
  // The callback sees every array and object as it opens, before anything nested in it is built.
  auto limit_depth = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= MAX_JSON_DEPTH) {
      throw ValueError("JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    }
    return true;
  };
  try {
    return Json::parse(text, limit_depth);
  } catch (const Json::exception& error) {  // a syntax error, or a number beyond the range of a double
    throw ValueError(error.what());
  }
}

}  // namespace varnholt
