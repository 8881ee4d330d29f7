// The fallback through QQ's find panel ("查找"), for numbers whose direct result rows open no card.
#include <new>
#include <set>

#include "varnholt/qq_automation.hpp"
#include "varnholt/qq_automation_texts.hpp"
#include "varnholt/status_words.hpp"

namespace varnholt {

QQAutomation::ElementPtr QQAutomation::_open_remote_find_panel(const std::string& qq) {
  std::vector<ElementPtr> rows;
  for (const auto& row : _matching_rows(main_window(), qq)) {
    std::string text = row->text();
    // "找" also covers every "查找" entry.
    if (text.find("找") != std::string::npos) rows.push_back(row);
  }
  if (rows.empty()) return nullptr;

  // A panel already open before the click may show an older search, so only a new window counts.
  std::set<std::int64_t> existing;
  for (const auto& window : _desktop.top_level_windows()) existing.insert(window->handle());
  try {
    rows.back()->click();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return nullptr;
  }

  double deadline = _clock.monotonic() + 6.0;
  while (_clock.monotonic() < deadline) {
    for (const auto& window : _desktop.top_level_windows()) {
      try {
        platform::Rect rect = window->rectangle();
        if (existing.count(window->handle()) != 0) continue;
        if (window->text() != qq_texts::FIND_PANEL_TITLE) continue;
        if (window->class_name() != qq_texts::QQ_CLASS) continue;
        if (rect.width() < 500 || rect.height() < 350) continue;
        return window;
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        continue;
      }
    }
    _clock.sleep(0.25);
  }
  return nullptr;
}

std::optional<CaptureOutcome> QQAutomation::_process_remote_panel(const ElementPtr& panel, const std::string& qq,
                                                                  const std::filesystem::path& screenshot_path) {
  double deadline = _clock.monotonic() + 8.0;
  while (_clock.monotonic() < deadline) {
    std::string text = _window_text(panel);
    if (text.find(qq_texts::NO_RESULT) != std::string::npos) {
      _capture_window(panel, screenshot_path);
      return CaptureOutcome{NOTHING_FOUND, "QQ 查找面板未搜索到 " + qq};
    }
    std::vector<ElementPtr> rows = _matching_rows(panel, qq);
    if (!rows.empty()) {
      try {
        rows.front()->double_click();
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        // Any card that opens counts, so the wait below still runs.
      }
      if (ElementPtr card = _wait_for_card(4.0)) {
        std::string kind = _profile_kind(card);
        _capture_window(card, screenshot_path);
        _close_window(card);
        const char* status = kind == "person" ? PERSON_CAPTURED : GROUP_ONLY;
        return CaptureOutcome{status, "通过 QQ 查找面板查询 " + qq};
      }
    }
    _clock.sleep(0.3);
  }
  return std::nullopt;
}

}  // namespace varnholt
