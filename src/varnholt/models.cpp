#include "varnholt/models.hpp"

#include <nlohmann/json.hpp>

namespace {

void combine(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

namespace varnholt {

nlohmann::ordered_json CaptureResult::as_dict() const {
  return nlohmann::ordered_json{
      {"index", index},
      {"qq", qq},
      {"status", status},
      {"screenshot_file", screenshot_file},
      {"screenshot_path", screenshot_path},
      {"remark", remark},
      {"error", error},
      {"checked_at", checked_at},
      {"icon_details", icon_details},
      {"icon_confidence_details", icon_confidence_details},
      {"confirmed_icon_count", confirmed_icon_count},
      {"pending_icon_count", pending_icon_count},
      {"recognition_status", recognition_status},
      {"recognition_error", recognition_error},
  };
}

std::string QQWindowInfo::label() const {
  return "QQ 窗口（PID " + std::to_string(pid) + "，位置 " + std::to_string(left) + "," + std::to_string(top) + "）";
}

}  // namespace varnholt

size_t std::hash<varnholt::CaptureOutcome>::operator()(const varnholt::CaptureOutcome& outcome) const noexcept {
  size_t seed = std::hash<std::string>{}(outcome.status);
  combine(seed, std::hash<std::string>{}(outcome.remark));
  return seed;
}

size_t std::hash<varnholt::QQWindowInfo>::operator()(const varnholt::QQWindowInfo& window) const noexcept {
  size_t seed = std::hash<std::int64_t>{}(window.pid);
  combine(seed, std::hash<std::int64_t>{}(window.handle));
  combine(seed, std::hash<std::string>{}(window.title));
  for (std::int64_t value : {window.left, window.top, window.width, window.height}) {
    combine(seed, std::hash<std::int64_t>{}(value));
  }
  return seed;
}
