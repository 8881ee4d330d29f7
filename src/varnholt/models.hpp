// The plain records that the subsystems pass to one another: an imported number list, one number's result
// row, one lookup's outcome and one logged-in QQ main window. Aggregates: build them positionally in field
// order or with designated initializers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "varnholt/status_words.hpp"

namespace varnholt {

struct ImportSummary {
  std::vector<std::string> numbers;
  std::int64_t duplicate_count = 0;
  std::int64_t invalid_count = 0;

  bool operator==(const ImportSummary&) const = default;
};

// The one mutable record: the capture worker fills the recognition fields after construction.
struct CaptureResult {
  std::int64_t index = 0;
  std::string qq;
  std::string status;
  std::string screenshot_file;
  std::string screenshot_path;
  std::string remark;
  std::string error;
  std::string checked_at;
  std::string icon_details;
  std::string icon_confidence_details;
  std::int64_t confirmed_icon_count = 0;
  std::int64_t pending_icon_count = 0;
  std::string recognition_status = CARD_NOT_RECOGNISED;
  std::string recognition_error;

  bool operator==(const CaptureResult&) const = default;

  // Every field by name, in declaration order.
  nlohmann::ordered_json as_dict() const;
};

struct CaptureOutcome {
  std::string status;
  std::string remark;

  bool operator==(const CaptureOutcome&) const = default;
};

struct QQWindowInfo {
  std::int64_t pid = 0;
  std::int64_t handle = 0;
  std::string title;
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  bool operator==(const QQWindowInfo&) const = default;

  // "QQ 窗口（PID 1234，位置 100,200）", shown in the window-choice list.
  std::string label() const;
};

// A batch's latest result per number. Records are shared read-only once stored.
using ResultMap = std::unordered_map<std::string, std::shared_ptr<const CaptureResult>>;

}  // namespace varnholt

template <>
struct std::hash<varnholt::CaptureOutcome> {
  size_t operator()(const varnholt::CaptureOutcome& outcome) const noexcept;
};

template <>
struct std::hash<varnholt::QQWindowInfo> {
  size_t operator()(const varnholt::QQWindowInfo& window) const noexcept;
};
