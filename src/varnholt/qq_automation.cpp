// Binding to a QQ main window, listing and starting QQ, and the number lookup itself. The card and find-panel
// steps live in qq_profile_cards.cpp and qq_find_panel.cpp.
#include "varnholt/qq_automation.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "varnholt/paths.hpp"
#include "varnholt/qq_automation_texts.hpp"
#include "varnholt/status_words.hpp"

namespace varnholt {

using qq_texts::QQ_CLASS;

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
    try {
      platform::Rect rect = window->rectangle();
      if (rect.width() < 240 || rect.height() < 400) continue;
      QQWindowInfo info;
      info.pid = window->process_id();
      info.handle = window->handle();
      info.title = window->text();
      info.left = rect.left;
      info.top = rect.top;
      info.width = rect.width();
      info.height = rect.height();
      windows.push_back(std::move(info));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      continue;
    }
  }
  return windows;
}

QQAutomation::ElementPtr QQAutomation::main_window() { return _desktop.element_from_handle(main_window_handle); }

void QQAutomation::_ensure_main_window() {
  bool present = false;
  try {
    present = _desktop.exists(main_window_handle, 0.5);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    std::throw_with_nested(QQAutomationError("无法访问绑定的 QQ 窗口"));
  }
  if (!present) throw QQAutomationError("绑定的 QQ 窗口已经关闭");
}

CaptureOutcome QQAutomation::query_and_capture(const std::string& qq, const std::filesystem::path& screenshot_path) {
  _ensure_main_window();
  _close_detail_windows();
  main_window()->set_focus();
  if (!_find_search_edit(main_window())) {
    throw QQAutomationError("找不到 QQ 搜索框，请确认正在使用 QQ 9.7.21.29280");
  }

  std::vector<ElementPtr> rows;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Looked up again for every try: QQ may rebuild the box while it lists results.
    ElementPtr search = _find_search_edit(main_window());
    if (!search) break;
    search->click();
    search->type_select_all_delete();
    search->type_text(qq);
    _clock.sleep(1.8);
    rows = _matching_rows(main_window(), qq);
    if (!rows.empty()) break;
    _clock.sleep(0.4);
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
      try {
        main_window()->set_focus();
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        // The next row is hovered and clicked by position; focus only helps QQ show it.
      }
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
    if (offset < 95 || offset > 165) continue;
    if (static_cast<double>(rect.width()) < static_cast<double>(main.width()) * 0.5) continue;
    std::int64_t distance = std::abs(offset - 120);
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
  _desktop.move_pointer(rect.right - 20, rect.top + std::max<std::int64_t>(1, rect.height() / 2));

  std::vector<ElementPtr> buttons;
  for (int scan = 0; scan < 12; ++scan) {
    buttons.clear();
    // QQ puts the hovered row's buttons anywhere in the window's tree, so they are told by their position.
    for (const auto& element : main_window()->descendants()) {
      if (element->control_kind() != platform::ControlKind::Button) continue;
      platform::Rect button = element->rectangle();
      if (button.top >= rect.top && button.bottom <= rect.bottom) buttons.push_back(element);
    }
    if (!buttons.empty()) break;
    _clock.sleep(0.2);
  }
  if (buttons.empty()) return nullptr;
  buttons.front()->click();

  ElementPtr card = _wait_for_card(4.5);
  if (!card) return nullptr;
  try {
    card->set_focus();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A card that refuses the focus can still be read and captured.
  }
  _clock.sleep(0.5);
  return card;
}

}  // namespace varnholt
