// Result rows, window texts and the profile cards of the bound QQ process: finding, classifying, capturing
// and closing them.
#include <algorithm>
#include <system_error>

#include "varnholt/file_io.hpp"
#include "varnholt/qq_automation.hpp"
#include "varnholt/qq_automation_guard.hpp"
#include "varnholt/qq_automation_texts.hpp"
#include "varnholt/rgb_image_file.hpp"

namespace varnholt {

namespace {

// Smaller windows of QQ's process are its menus, tips and tool windows, never a profile card.
constexpr std::int64_t MIN_CARD_WIDTH = 500;
constexpr std::int64_t MIN_CARD_HEIGHT = 350;
// The pause between two looks for a card that has not opened yet.
constexpr double CARD_POLL_S = 0.25;
// QQ carries out posted closes on its own time; the stale cards get this long before the lookup goes on.
constexpr double STALE_CLOSE_WAIT_S = 0.3;
// Time for a focused window to come forward and be drawn before the screen copy.
constexpr double CAPTURE_SETTLE_S = 0.5;

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string classify_profile_text(const std::string& text) {
  for (const char* marker : qq_texts::GROUP_MARKERS) {
    if (contains(text, marker)) return "group";
  }
  for (const char* marker : qq_texts::PERSON_MARKERS) {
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
  // What was read before a failure still tells the card's kind.
  swallow_ordinary_errors([&] {
    for (const auto& element : window->descendants()) values.push_back(element->text());
  });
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
    // Cheap tests first: the kind reads the window's whole tree. A window that closes or stops answering
    // meanwhile is passed over.
    swallow_ordinary_errors([&] {
      platform::Rect rect = window->rectangle();
      if (window->process_id() != process_id) return;
      if (window->handle() == main_window_handle) return;
      if (window->text() == qq_texts::MAIN_WINDOW_TITLE) return;
      if (window->class_name() != qq_texts::QQ_CLASS) return;
      if (rect.width() < MIN_CARD_WIDTH || rect.height() < MIN_CARD_HEIGHT) return;
      std::string kind = _profile_kind(window);
      if (kind == "group" || kind == "person") cards.push_back(window);
    });
  }
  // Read again for the order: a card closed meanwhile reads "unknown" and goes after the person cards.
  std::stable_partition(cards.begin(), cards.end(),
                        [&](const ElementPtr& card) { return _profile_kind(card) == "person"; });
  return cards;
}

QQAutomation::ElementPtr QQAutomation::_wait_for_card(double timeout_s) {
  double deadline = _clock.monotonic() + timeout_s;
  while (_clock.monotonic() < deadline) {
    // A card this lookup has asked to close may still be open, since QQ closes on its own time: it is
    // never the card that the click just opened.
    for (const auto& card : _detail_windows()) {
      if (!_closed_handles.contains(card->handle())) return card;
    }
    _clock.sleep(CARD_POLL_S);
  }
  return nullptr;
}

void QQAutomation::_close_detail_windows() {
  for (const auto& card : _detail_windows()) _close_window(card);
  _clock.sleep(STALE_CLOSE_WAIT_S);
}

void QQAutomation::_close_window(const ElementPtr& window) {
  // A window that has gone needs no closing; nothing waits for the close anyway.
  swallow_ordinary_errors([&] {
    std::int64_t handle = window->handle();
    // Remembered even when the post fails: the lookup is done with the window either way.
    _closed_handles.insert(handle);
    _desktop.post_close(handle);
  });
}

void QQAutomation::_capture_window(const ElementPtr& window, const std::filesystem::path& path) {
  if (path.has_parent_path()) create_folders(path.parent_path());
  // The copy shows whatever is on top; a card that will not come forward is still worth a try, at once.
  swallow_ordinary_errors([&] {
    window->set_focus();
    _clock.sleep(CAPTURE_SETTLE_S);
  });
  std::optional<platform::RgbImage> image = window->capture();
  if (!image) throw QQAutomationError("QQ 窗口没有可捕获图像");
  save_rgb_image(*image, path);
}

}  // namespace varnholt
