#include "varnholt/json_reader.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "varnholt/errors.hpp"

namespace varnholt {

using Json = nlohmann::ordered_json;

namespace {

// Builds the value from the parser's events, as the library's own builder does, with two differences: an
// array or object that opens MAX_JSON_DEPTH levels deep is refused before anything nested in it is built, and
// a large object finds a repeated key through an index instead of a search of its members, so that building
// takes time in proportion to the text whatever its shape. A repeated key keeps its first place and its last
// value, as the library's ordered objects do.
class Builder {
 public:
  Json take() { return std::move(_root); }

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(Json::number_integer_t value) { return add(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return add(value); }
  bool string(Json::string_t& value) { return add(std::move(value)); }
  bool binary(Json::binary_t& value) { return add(Json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& key) {
    Open& object = _open.back();
    auto& members = static_cast<Json::object_t::Container&>(object.value->get_ref<Json::object_t&>());
    if (object.index) {
      auto [known, added] = object.index->try_emplace(key, members.size());
      if (!added) {
        _member = &members[known->second].second;
        return true;
      }
    } else {
      for (auto& member : members) {
        if (member.first == key) {
          _member = &member.second;
          return true;
        }
      }
      if (members.size() + 1 == INDEXED_MEMBERS) {
        object.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        for (std::size_t i = 0; i < members.size(); ++i) object.index->emplace(members[i].first, i);
        object.index->emplace(key, members.size());
      }
    }
    members.emplace_back(std::move(key), nullptr);
    _member = &members.back().second;
    return true;
  }

  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    throw error;
  }

 private:
  // Objects with fewer members are searched: cheaper than an index for the few keys real files have.
  static constexpr std::size_t INDEXED_MEMBERS = 16;

  struct Open {
    Json* value;
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;  // key to member, large objects only
  };

  // Where the next value goes: the root, the end of the open array, or the member whose key came last. An
  // open container is never moved, since nothing is added to its parent until it closes.
  Json* place(Json&& value) {
    if (_open.empty()) {
      _root = std::move(value);
      return &_root;
    }
    Json& parent = *_open.back().value;
    if (parent.is_array()) {
      parent.get_ref<Json::array_t&>().push_back(std::move(value));
      return &parent.get_ref<Json::array_t&>().back();
    }
    *_member = std::move(value);
    return _member;
  }

  bool add(Json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(Json&& empty) {
    if (_open.size() >= static_cast<std::size_t>(MAX_JSON_DEPTH)) {
      throw ValueError("JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    }
    _open.push_back(Open{place(std::move(empty)), nullptr});
    return true;
  }

  bool close() {
    _open.pop_back();
    return true;
  }

  Json _root;
  std::vector<Open> _open;
  Json* _member = nullptr;
};

}  // namespace

Json parse_json(std::string_view text) {
  Builder builder;
  try {
    Json::sax_parse(text, &builder);
  } catch (const Json::exception& error) {  // a syntax error, or a number beyond the range of a double
    throw ValueError(error.what());
  }
  return builder.take();
}

}  // namespace varnholt
