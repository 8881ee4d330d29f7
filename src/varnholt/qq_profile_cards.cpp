// Result rows, window texts and the profile cards of the bound QQ process: finding, classifying, capturing
// and closing them.
#include <algorithm>
#include <new>
#include <system_error>

#include "varnholt/file_io.hpp"
#include "varnholt/qq_automation.hpp"
#include "varnholt/qq_automation_texts.hpp"
#include "varnholt/rgb_image_file.hpp"

namespace varnholt {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string classify_profile_text(const std::string& text) {
  // A group card also offers to add its owner as a friend, so group markers are tested first.
  for (const char* marker : {"申请加群", "群介绍", "群主/管理员"}) {
    if (contains(text, marker)) return "group";
  }
  for (const char* marker : {"加为好友", "添加好友"}) {
    if (contains(text, marker)) return "person";
  }
  return "unknown";
}

std::vector<QQAutomation::ElementPtr> QQAutomation::_matching_rows(const ElementPtr& window, const std::string& qq) {
  std::vector<ElementPtr> rows;
  for (const auto& element : window->descendants()) {
    if (element->control_kind() == platform::ControlKind::ListItem && element->text().find(qq) != std::string::npos) {
      rows.push_back(element);
    }
  }
  return rows;
}

std::string QQAutomation::_window_text(const ElementPtr& window) {
  std::vector<std::string> values{window->text()};
  try {
    for (const auto& element : window->descendants()) values.push_back(element->text());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // What was read before the failure still tells the card's kind.
  }
  std::string joined;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += values[i];
  }
  return joined;
}

std::string QQAutomation::_profile_kind(const ElementPtr& window) {
  return classify_profile_text(_window_text(window));
}

std::vector<QQAutomation::ElementPtr> QQAutomation::_detail_windows() {
  std::vector<ElementPtr> cards;
  for (const auto& window : _desktop.top_level_windows()) {
    // Cheap tests first: the kind reads the window's whole tree.
    try {
      platform::Rect rect = window->rectangle();
      if (window->process_id() != process_id) continue;
      if (window->handle() == main_window_handle) continue;
      if (window->text() == qq_texts::MAIN_WINDOW_TITLE) continue;
      if (window->class_name() != qq_texts::QQ_CLASS) continue;
      if (rect.width() < 500 || rect.height() < 350) continue;
      std::string kind = _profile_kind(window);
      if (kind == "group" || kind == "person") cards.push_back(window);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      continue;
    }
  }
  // Read again for the order: a card closed meanwhile reads "unknown" and goes after the person cards.
  std::stable_partition(cards.begin(), cards.end(),
                        [&](const ElementPtr& card) { return _profile_kind(card) == "person"; });
  return cards;
}

QQAutomation::ElementPtr QQAutomation::_wait_for_card(double timeout_s) {
  double deadline = _clock.monotonic() + timeout_s;
  while (_clock.monotonic() < deadline) {
    std::vector<ElementPtr> cards = _detail_windows();
    if (!cards.empty()) return cards.front();
    _clock.sleep(0.25);
  }
  return nullptr;
}

void QQAutomation::_close_detail_windows() {
  for (const auto& card : _detail_windows()) _close_window(card);
  _clock.sleep(0.3);
}

void QQAutomation::_close_window(const ElementPtr& window) {
  try {
    _desktop.post_close(window->handle());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A window that has gone needs no closing; nothing waits for the close anyway.
  }
}

void QQAutomation::_capture_window(const ElementPtr& window, const std::filesystem::path& path) {
  if (path.has_parent_path()) create_folders(path.parent_path());
  try {
    window->set_focus();
    _clock.sleep(0.5);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The copy shows whatever is on top; a card that will not come forward is still worth a try.
  }
  std::optional<platform::RgbImage> image = window->capture();
  if (!image) throw QQAutomationError("QQ 窗口没有可捕获图像");
  save_rgb_image(*image, path);
}

}  // namespace varnholt
