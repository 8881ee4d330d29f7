// How the template library's manifest reads its JSON values: the coercions of a Python reader (a value as
// text, as a float, as something to iterate) with the error kinds and messages such a reader gives. Used by
// the template library only.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace varnholt::manifest_values {

// "NoneType", "bool", "int", "float", "str", "list", "dict".
std::string type_name(const nlohmann::ordered_json& value);
// A text stays as it is; every other value becomes its printed form ("None", "True", "1.0", ...).
std::string to_text(const nlohmann::ordered_json& value);
// to_text of `entry[key]` with white space stripped; empty when the key is missing.
std::string field_text(const nlohmann::ordered_json& entry, const char* key);
// A list gives its elements, a text its characters and an object its keys; throws TypeError for the rest.
std::vector<nlohmann::ordered_json> walk(const nlohmann::ordered_json& value);
// True for true and for a number equal to 1.
bool equals_one(const nlohmann::ordered_json& value);
// A number, a truth value or a text in decimal or inf/nan notation as a double; throws ValueError for another
// text and TypeError for another value.
double to_float(const nlohmann::ordered_json& value);

}  // namespace varnholt::manifest_values
