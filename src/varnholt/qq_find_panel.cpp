// The fallback through QQ's find panel ("查找"), for numbers whose direct result rows open no card.
#include <set>

#include "varnholt/qq_automation.hpp"
#include "varnholt/qq_automation_guard.hpp"
#include "varnholt/qq_automation_texts.hpp"
#include "varnholt/status_words.hpp"

namespace varnholt {

namespace {

// How long the panel may take to open after the click on its entry, and the pause between two looks.
constexpr double PANEL_OPEN_WAIT_S = 6.0;
constexpr double PANEL_SCAN_WAIT_S = 0.25;
// Smaller windows titled "查找" are not QQ's find panel.
constexpr std::int64_t MIN_PANEL_WIDTH = 500;
constexpr std::int64_t MIN_PANEL_HEIGHT = 350;
// Processing: a new cycle begins only within this time; a double-clicked row's card may take this long;
// each cycle that found nothing ends with a pause.
constexpr double PROCESSING_S = 8.0;
constexpr double PANEL_CARD_WAIT_S = 4.0;
constexpr double CYCLE_WAIT_S = 0.3;

}  // namespace

QQAutomation::ElementPtr QQAutomation::_open_remote_find_panel(const std::string& qq) {
  std::vector<ElementPtr> rows;
  for (const auto& row : _matching_rows(main_window(), qq)) {
    if (row->text().find(qq_texts::FIND_PANEL_ENTRY) != std::string::npos) rows.push_back(row);
  }
  if (rows.empty()) return nullptr;

  // A panel already open before the click may show an older search, so only a new window counts.
  std::set<std::int64_t> existing;
  for (const auto& window : _desktop.top_level_windows()) existing.insert(window->handle());
  if (!swallow_ordinary_errors([&] { rows.back()->click(); })) return nullptr;

  double deadline = _clock.monotonic() + PANEL_OPEN_WAIT_S;
  while (_clock.monotonic() < deadline) {
    for (const auto& window : _desktop.top_level_windows()) {
      // A window that closes or stops answering meanwhile is passed over.
      bool is_panel = false;
      swallow_ordinary_errors([&] {
        platform::Rect rect = window->rectangle();
        is_panel = !existing.contains(window->handle()) && window->text() == qq_texts::FIND_PANEL_TITLE &&
                   window->class_name() == qq_texts::QQ_CLASS && rect.width() >= MIN_PANEL_WIDTH &&
                   rect.height() >= MIN_PANEL_HEIGHT;
      });
      if (is_panel) return window;
    }
    _clock.sleep(PANEL_SCAN_WAIT_S);
  }
  return nullptr;
}

std::optional<CaptureOutcome> QQAutomation::_process_remote_panel(const ElementPtr& panel, const std::string& qq,
                                                                  const std::filesystem::path& screenshot_path) {
  double deadline = _clock.monotonic() + PROCESSING_S;
  while (_clock.monotonic() < deadline) {
    std::string text = _window_text(panel);
    if (text.find(qq_texts::NO_RESULT) != std::string::npos) {
      _capture_window(panel, screenshot_path);
      return CaptureOutcome{NOTHING_FOUND, "QQ 查找面板未搜索到 " + qq};
    }
    std::vector<ElementPtr> rows = _matching_rows(panel, qq);
    if (!rows.empty()) {
      // Any card that opens counts, so the wait below still runs.
      swallow_ordinary_errors([&] { rows.front()->double_click(); });
      if (ElementPtr card = _wait_for_card(PANEL_CARD_WAIT_S)) {
        std::string kind = _profile_kind(card);
        _capture_window(card, screenshot_path);
        _close_window(card);
        const char* status = kind == "person" ? PERSON_CAPTURED : GROUP_ONLY;
        return CaptureOutcome{status, "通过 QQ 查找面板查询 " + qq};
      }
    }
    _clock.sleep(CYCLE_WAIT_S);
  }
  return std::nullopt;
}

}  // namespace varnholt
