// The one message from the background threads (start-up preparation, capture worker) to the main window: a
// kind and a typed payload. Made on any thread, read on the main thread; immutable once sent.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "varnholt/models.hpp"

namespace varnholt {

struct StartupWindows;
struct StartupReady;

// One value of a map payload: "generation", "position" and "count" are integers, "launched" and "stopped"
// truth values, the rest texts.
using EventValue = std::variant<std::int64_t, bool, std::string>;

// A map payload with its keys in the order they were added.
class EventMap {
 public:
  EventMap() = default;
  EventMap(std::initializer_list<std::pair<std::string, EventValue>> entries) : _entries(entries) {}

  const std::vector<std::pair<std::string, EventValue>>& entries() const { return _entries; }
  // The value under `key`, or none.
  const EventValue* find(const std::string& key) const;
  // The value under `key` as that type; none when missing or of another type.
  std::optional<std::int64_t> integer(const std::string& key) const;
  std::optional<bool> boolean(const std::string& key) const;
  std::optional<std::string> text(const std::string& key) const;

  bool operator==(const EventMap&) const = default;

 private:
  std::vector<std::pair<std::string, EventValue>> _entries;
};

// No payload, an error text ("fatal", "workbook_error"), a map, the result of "result", or a start-up record.
using EventPayload = std::variant<std::monostate, std::string, EventMap, std::shared_ptr<const CaptureResult>,
                                  std::shared_ptr<const StartupWindows>, std::shared_ptr<const StartupReady>>;

struct WorkerEvent {
  std::string kind;
  EventPayload payload;
};

// Where the background threads send their events. Must be safe to call from any thread and must not block.
using Emit = std::function<void(WorkerEvent)>;

}  // namespace varnholt
