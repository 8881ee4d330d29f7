// Binding to a QQ main window, listing and starting QQ, and the number lookup itself. The card and find-panel
// steps live in qq_profile_cards.cpp and qq_find_panel.cpp.
#include "varnholt/qq_automation.hpp"

#include <algorithm>
#include <cstdlib>

#include "varnholt/paths.hpp"
#include "varnholt/qq_automation_guard.hpp"
#include "varnholt/qq_automation_texts.hpp"
#include "varnholt/status_words.hpp"

namespace varnholt {

using qq_texts::QQ_CLASS;

namespace {

// Smaller windows titled "QQ" are QQ's log-in and tool windows, not a logged-in main window.
constexpr std::int64_t MIN_MAIN_WIDTH = 240;
constexpr std::int64_t MIN_MAIN_HEIGHT = 400;
// How long the bound window may take to answer before it counts as closed.
constexpr double BINDING_TIMEOUT_S = 0.5;
// Typing the number: the tries, QQ's time to list its results, and the pause after a try that found none.
constexpr int TYPING_TRIES = 3;
constexpr double RESULTS_WAIT_S = 1.8;
constexpr double RETRY_WAIT_S = 0.4;
// QQ 9.7's search box lies in this band below the window's top edge (pixels), nearest the band's middle,
// and spans at least this share of the window's width.
constexpr std::int64_t SEARCH_BAND_TOP = 95;
constexpr std::int64_t SEARCH_BAND_BOTTOM = 165;
constexpr std::int64_t SEARCH_BAND_MIDDLE = 120;
constexpr double SEARCH_MIN_WIDTH_SHARE = 0.5;
// The hover point: left of the row's right edge, where QQ shows the buttons, and halfway down but at least
// one pixel below the row's top.
constexpr std::int64_t HOVER_INSET_X = 20;
constexpr std::int64_t MIN_HOVER_DEPTH = 1;
// QQ shows the hovered row's buttons after a moment: the scans for them and the pause after each.
constexpr int BUTTON_SCANS = 12;
constexpr double BUTTON_SCAN_WAIT_S = 0.2;
// How long a row's card may take to open after its button is clicked, and its time to come forward once
// focused.
constexpr double ROW_CARD_WAIT_S = 4.5;
constexpr double CARD_SETTLE_S = 0.5;

}  // namespace

QQAutomation::QQAutomation(platform::Desktop& desktop, platform::Clock& clock, std::int64_t main_window_handle)
    : _desktop(desktop),
      _clock(clock),
      main_window_handle(main_window_handle),
      process_id(desktop.element_from_handle(main_window_handle)->process_id()) {}

std::int64_t QQAutomation::launch(platform::ProcessStarter& processes, const std::filesystem::path& executable) {
  if (!is_existing_file(executable)) throw FileNotFoundError("找不到 QQ.exe：" + path_to_utf8(executable));
  return processes.start(executable, std::filesystem::absolute(executable).parent_path());
}

std::vector<QQWindowInfo> QQAutomation::list_main_windows(platform::Desktop& desktop) {
  std::vector<QQWindowInfo> windows;
  for (const auto& window : desktop.find_top_level_windows(QQ_CLASS, qq_texts::MAIN_WINDOW_TITLE)) {
    // One window that closes or stops answering meanwhile must not hide the others.
    swallow_ordinary_errors([&] {
      platform::Rect rect = window->rectangle();
      if (rect.width() < MIN_MAIN_WIDTH || rect.height() < MIN_MAIN_HEIGHT) return;
      QQWindowInfo info;
      info.pid = window->process_id();
      info.handle = window->handle();
      info.title = window->text();
      info.left = rect.left;
      info.top = rect.top;
      info.width = rect.width();
      info.height = rect.height();
      windows.push_back(std::move(info));
    });
  }
  return windows;
}

QQAutomation::ElementPtr QQAutomation::main_window() { return _desktop.element_from_handle(main_window_handle); }

void QQAutomation::_ensure_main_window() {
  bool present = false;
  on_ordinary_error([&] { present = _desktop.exists(main_window_handle, BINDING_TIMEOUT_S); },
                    [] { std::throw_with_nested(QQAutomationError("无法访问绑定的 QQ 窗口")); });
  if (!present) throw QQAutomationError("绑定的 QQ 窗口已经关闭");
}

CaptureOutcome QQAutomation::query_and_capture(const std::string& qq, const std::filesystem::path& screenshot_path) {
  _closed_handles.clear();
  _ensure_main_window();
  _close_detail_windows();
  main_window()->set_focus();
  if (!_find_search_edit(main_window())) {
    throw QQAutomationError("找不到 QQ 搜索框，请确认正在使用 QQ 9.7.21.29280");
  }

  std::vector<ElementPtr> rows;
  for (int attempt = 0; attempt < TYPING_TRIES; ++attempt) {
    // Looked up again for every try: QQ may rebuild the box while it lists results.
    ElementPtr search = _find_search_edit(main_window());
    if (!search) break;
    search->click();
    search->type_select_all_delete();
    search->type_text(qq);
    _clock.sleep(RESULTS_WAIT_S);
    rows = _matching_rows(main_window(), qq);
    if (!rows.empty()) break;
    _clock.sleep(RETRY_WAIT_S);
  }

  std::vector<ElementPtr> direct_rows;
  for (const auto& row : rows) {
    std::string text = row->text();
    bool is_find_entry = std::any_of(std::begin(qq_texts::FIND_ENTRY_MARKERS), std::end(qq_texts::FIND_ENTRY_MARKERS),
                                     [&](const char* marker) { return text.find(marker) != std::string::npos; });
    if (!is_find_entry) direct_rows.push_back(row);
  }

  bool group_found = false;
  for (const auto& row : direct_rows) {
    ElementPtr card = _open_row(row);
    if (!card) continue;
    std::string kind = _profile_kind(card);
    if (kind == "person") {
      _capture_window(card, screenshot_path);
      _close_window(card);
      return CaptureOutcome{PERSON_CAPTURED, "资料卡截图对应 QQ 号：" + qq};
    }
    if (kind == "group") {
      _capture_window(card, screenshot_path);
      _close_window(card);
      group_found = true;
      // The next row is hovered and clicked by position; focus only helps QQ show it.
      swallow_ordinary_errors([&] { main_window()->set_focus(); });
      continue;
    }
    _close_window(card);
  }
  if (group_found) return CaptureOutcome{GROUP_ONLY, "号码 " + qq + " 只匹配到 QQ 群资料"};

  if (ElementPtr remote = _open_remote_find_panel(qq)) {
    std::optional<CaptureOutcome> outcome = _process_remote_panel(remote, qq, screenshot_path);
    _close_window(remote);
    if (outcome) return *outcome;
  }
  throw QQAutomationError("未找到可打开的个人资料结果");
}

QQAutomation::ElementPtr QQAutomation::_find_search_edit(const ElementPtr& window) {
  platform::Rect main = window->rectangle();
  ElementPtr best;
  std::int64_t best_distance = 0;
  for (const auto& element : window->descendants()) {
    if (element->control_kind() != platform::ControlKind::Edit) continue;
    platform::Rect rect = element->rectangle();
    std::int64_t offset = rect.top - main.top;
    if (offset < SEARCH_BAND_TOP || offset > SEARCH_BAND_BOTTOM) continue;
    // As real numbers: a window 801 pixels wide needs a box of 401.
    if (static_cast<double>(rect.width()) < static_cast<double>(main.width()) * SEARCH_MIN_WIDTH_SHARE) continue;
    std::int64_t distance = std::abs(offset - SEARCH_BAND_MIDDLE);
    // Strictly smaller: of two boxes equally near the band's middle the earlier in tree order wins.
    if (!best || distance < best_distance) {
      best = element;
      best_distance = distance;
    }
  }
  return best;
}

QQAutomation::ElementPtr QQAutomation::_open_row(const ElementPtr& row) {
  platform::Rect rect = row->rectangle();
  _desktop.move_pointer(rect.right - HOVER_INSET_X, rect.top + std::max(MIN_HOVER_DEPTH, rect.height() / 2));

  std::vector<ElementPtr> buttons;
  for (int scan = 0; scan < BUTTON_SCANS; ++scan) {
    buttons.clear();
    // QQ puts the hovered row's buttons anywhere in the window's tree, so they are told by their position.
    for (const auto& element : main_window()->descendants()) {
      if (element->control_kind() != platform::ControlKind::Button) continue;
      platform::Rect button = element->rectangle();
      if (button.top >= rect.top && button.bottom <= rect.bottom) buttons.push_back(element);
    }
    if (!buttons.empty()) break;
    _clock.sleep(BUTTON_SCAN_WAIT_S);
  }
  if (buttons.empty()) return nullptr;
  buttons.front()->click();

  ElementPtr card = _wait_for_card(ROW_CARD_WAIT_S);
  if (!card) return nullptr;
  // A card that refuses the focus can still be read and captured.
  swallow_ordinary_errors([&] { card->set_focus(); });
  _clock.sleep(CARD_SETTLE_S);
  return card;
}

}  // namespace varnholt
