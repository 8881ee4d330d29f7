// Driving the QQ desktop client (QQ 9.7.21.29280, windows of class "TXGuiFoundation"): listing its logged-in
// main windows, starting QQ.exe, and looking one number up in a bound main window. Used by the start-up
// preparation (list_main_windows, launch) and the capture worker (query_and_capture).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "varnholt/errors.hpp"
#include "varnholt/models.hpp"
#include "varnholt/platform/clock.hpp"
#include "varnholt/platform/desktop.hpp"
#include "varnholt/platform/process.hpp"

namespace varnholt {

// The failures the automation detects itself. Errors of the desktop layer and of file writes pass unchanged.
class QQAutomationError : public RuntimeError {
 public:
  explicit QQAutomationError(const std::string& message) : RuntimeError("QQAutomationError", message) {}
};

// "group" when the text holds a group marker, else "person" when it holds a person marker, else "unknown".
std::string classify_profile_text(const std::string& text);

// One logged-in QQ main window, bound by its handle. Not thread-safe: construct and use it on one thread
// (the capture worker's), since UI Automation objects belong to the thread that made them.
// The steps that go on after an error swallow ordinary errors only: running out of memory always leaves.
class QQAutomation {
  platform::Desktop& _desktop;
  platform::Clock& _clock;
  // The windows the running lookup has asked to close: QQ closes on its own time, so they may still be
  // listed, but none of them is ever a newly opened card.
  std::set<std::int64_t> _closed_handles;

 public:
  using ElementPtr = std::shared_ptr<platform::Element>;

  // Binds to the window and reads its owning process id once. Throws the desktop layer's error when no
  // element answers to the handle; no object is made then.
  QQAutomation(platform::Desktop& desktop, platform::Clock& clock, std::int64_t main_window_handle);

  // Starts QQ.exe with its own folder as working folder and returns the process id without waiting.
  // Throws FileNotFoundError "找不到 QQ.exe：<path>" when the path is not a regular file, or the start's error.
  static std::int64_t launch(platform::ProcessStarter& processes, const std::filesystem::path& executable);

  // The visible Win32 top-level windows titled "QQ" of class "TXGuiFoundation" that are at least 240 x 400,
  // in enumeration order. A window whose properties cannot be read is left out; a failure of the enumeration
  // itself throws. Makes no UI Automation call, so it may run on any thread.
  static std::vector<QQWindowInfo> list_main_windows(platform::Desktop& desktop);

  // Looks `qq` up and leaves the screenshot of what it found at `screenshot_path` (folders are created, a
  // file is replaced). Throws QQAutomationError for its own failures; every error of the layers below passes
  // unchanged. A failed lookup may already have written a screenshot.
  CaptureOutcome query_and_capture(const std::string& qq, const std::filesystem::path& screenshot_path);

  const std::int64_t main_window_handle;
  const std::int64_t process_id;

 private:
  // Every use addresses the bound window afresh by its handle; nothing of it is cached.
  ElementPtr main_window();

  void _ensure_main_window();
  ElementPtr _find_search_edit(const ElementPtr& window);
  static std::vector<ElementPtr> _matching_rows(const ElementPtr& window, const std::string& qq);
  ElementPtr _open_row(const ElementPtr& row);
  std::vector<ElementPtr> _detail_windows();
  // The first of _detail_windows that this lookup has not asked to close, looked for every 0.25 s for
  // `timeout_s`; else none.
  ElementPtr _wait_for_card(double timeout_s);
  void _close_detail_windows();
  static std::string _window_text(const ElementPtr& window);
  std::string _profile_kind(const ElementPtr& window);
  void _capture_window(const ElementPtr& window, const std::filesystem::path& path);
  // Posts a close and returns at once; never fails. Remembers the window in _closed_handles.
  void _close_window(const ElementPtr& window);
  ElementPtr _open_remote_find_panel(const std::string& qq);
  std::optional<CaptureOutcome> _process_remote_panel(const ElementPtr& panel, const std::string& qq,
                                                      const std::filesystem::path& screenshot_path);
};

}  // namespace varnholt
