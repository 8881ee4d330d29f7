// The main window: CaptureApp owns the Tcl/Tk interpreter with its root window, the controls, the event
// queue from the background threads with its poll, the user commands and the close flow. It is the
// desktop application's controller. Construction, layout and the button states are in gui.cpp, the event
// handling in gui_events.cpp, the window-choice dialog in gui_window_choice.cpp, the commands in
// gui_commands.cpp. Everything here runs on the thread that constructed the window.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "varnholt/event_queue.hpp"
#include "varnholt/gui_dialogs.hpp"
#include "varnholt/models.hpp"
#include "varnholt/platform/platform.hpp"
#include "varnholt/result_store.hpp"
#include "varnholt/settings.hpp"
#include "varnholt/startup.hpp"
#include "varnholt/tk_interp.hpp"
#include "varnholt/worker.hpp"

namespace varnholt {

class CaptureApp {
 public:
  // Builds the whole window and returns without entering the event loop: title, size, close hook, the
  // settings, the controls, the silent QQ detection and the first event poll 120 ms later. `platform`
  // serves every preparation, batch and worker, its process starter the installer start and its shell the
  // open commands; its backends must outlive the window and every thread it starts. `dialogs` answers the
  // message boxes and file dialogs; null means the toolkit's own. `kinds` are handed to every preparation
  // (empty ones take the system's defaults). Throws TclError when the toolkit cannot start.
  explicit CaptureApp(platform::Platform platform, std::unique_ptr<Dialogs> dialogs = nullptr,
                      StartupPreparation::Kinds kinds = {});
  // Drops the events that were never handled. Threads still running keep their own references.
  ~CaptureApp();
  CaptureApp(const CaptureApp&) = delete;
  CaptureApp& operator=(const CaptureApp&) = delete;

  // The root window's own operations, for the entry point and the smoke test.
  void mainloop();
  void withdraw();
  void update_idletasks();
  void destroy();
  // Whether the window has been destroyed (by a close flow or destroy).
  bool destroyed() const { return _destroyed; }
  TkInterp& tk() { return *_tk; }

  // The window's state, as the commands and handlers keep it.
  SettingsMap settings;
  std::optional<std::filesystem::path> qq_exe;
  std::optional<ImportSummary> import_summary;
  std::shared_ptr<CaptureWorker> worker;
  std::shared_ptr<StartupPreparation> preparation;
  std::int64_t startup_generation = 0;
  std::shared_ptr<BatchStore> store;
  // Shared with every preparation's emit callback: a preparation may outlive the window.
  std::shared_ptr<EventQueue> events;
  ResultMap results;
  std::int64_t run_completed = 0;
  std::int64_t run_count = 0;

  // Tcl variables bound to the labels and the entry.
  static constexpr const char* qq_status = "qq_status";
  static constexpr const char* input_path = "input_path";
  static constexpr const char* import_status = "import_status";
  static constexpr const char* current_status = "current_status";
  static constexpr const char* count_status = "count_status";
  // Widget paths of the controls the window changes.
  static constexpr const char* install_button = ".container.qq.install";
  static constexpr const char* start_button = ".container.action.start";
  static constexpr const char* pause_button = ".container.action.pause";
  static constexpr const char* stop_button = ".container.action.stop";
  static constexpr const char* retry_button = ".container.action.retry";
  static constexpr const char* open_folder_button = ".container.action.open_folder";
  static constexpr const char* open_xlsx_button = ".container.action.open_xlsx";
  static constexpr const char* progress = ".container.progress.bar";
  static constexpr const char* log_text = ".container.log.text";
  // The window-choice dialog while it is open.
  static constexpr const char* choice_dialog = ".window_choice";

 private:
  friend struct CaptureAppProbe;  // tests reach the private operations through it

  // gui.cpp
  void _build_ui();
  void _append_log(const std::string& text);
  void _set_preparing(bool preparing);
  void _set_running(bool running);
  void _finish_preparing(const std::string& status);
  void _register(const std::string& name, std::function<void()> action);
  void _report_failure(const std::exception_ptr& error);
  void _set_text(const char* variable, const std::string& text);
  void _set_state(const char* widget, bool enabled);
  void _after(int delay_ms, const char* command);

  // gui_events.cpp
  void _poll_events();
  void _handle_event(const WorkerEvent& event);
  void _handle_result(std::shared_ptr<const CaptureResult> result);
  void _handle_finished(const EventMap& payload);
  void _handle_startup_windows(const StartupWindows& payload);
  void _handle_startup_ready(const StartupReady& payload);
  void _start_preparation(std::shared_ptr<const StartupRequest> request);
  Emit _emit() const;

  // gui_window_choice.cpp
  std::optional<QQWindowInfo> _select_window(const std::vector<QQWindowInfo>& candidates);
  void _accept_window();

  // gui_commands.cpp
  void _detect_qq(bool silent = false);
  void _choose_qq_exe();
  void _install_qq();
  void _choose_input();
  void _start();
  void _begin_startup(const std::vector<std::string>& numbers, std::shared_ptr<BatchStore> store,
                      const std::string& log_message);
  void _retry_failed();
  void _toggle_pause();
  void _stop();
  void _open_result_folder();
  void _open_xlsx();
  void _on_close();
  void _wait_then_close();
  void _save_settings(bool silent);

  // The Tcl command of the event poll's timer.
  static constexpr const char* _poll_command = "varnholt_poll_events";
  static constexpr int _poll_interval_ms = 120;

  platform::Platform _platform;
  std::unique_ptr<TkInterp> _tk;
  std::unique_ptr<Dialogs> _dialogs;
  const StartupPreparation::Kinds _kinds;
  bool _destroyed = false;
  // The window-choice dialog's candidates and the user's choice while it is open.
  std::vector<QQWindowInfo> _choice_candidates;
  std::optional<QQWindowInfo> _choice_selected;
};

}  // namespace varnholt
