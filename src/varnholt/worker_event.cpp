#include "varnholt/worker_event.hpp"

namespace varnholt {

const EventValue* EventMap::find(const std::string& key) const {
  for (const auto& [name, value] : _entries) {
    if (name == key) return &value;
  }
  return nullptr;
}

namespace {

template <typename T>
std::optional<T> get(const EventMap& map, const std::string& key) {
  const EventValue* value = map.find(key);
  if (value == nullptr || !std::holds_alternative<T>(*value)) return std::nullopt;
  return std::get<T>(*value);
}

}  // namespace

std::optional<std::int64_t> EventMap::integer(const std::string& key) const { return get<std::int64_t>(*this, key); }
std::optional<bool> EventMap::boolean(const std::string& key) const { return get<bool>(*this, key); }
std::optional<std::string> EventMap::text(const std::string& key) const { return get<std::string>(*this, key); }

}  // namespace varnholt
