// What the window tests share: a CaptureApp on the simulated platform with scripted message boxes and file
// dialogs, a private settings folder, profile folder and program folders, a way to reach the window's
// private operations, and helpers that pump the real Tk event loop (under Xvfb) until something holds.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "varnholt/gui.hpp"
#include "varnholt/platform/sim/sim_platform.hpp"

namespace varnholt {

// The window's private operations, for tests only.
struct CaptureAppProbe {
  static void handle(CaptureApp& app, const WorkerEvent& event) { app._handle_event(event); }
  static void poll(CaptureApp& app) { app._poll_events(); }
  static void append_log(CaptureApp& app, const std::string& text) { app._append_log(text); }
  static void set_preparing(CaptureApp& app, bool preparing) { app._set_preparing(preparing); }
  static void set_running(CaptureApp& app, bool running) { app._set_running(running); }
  static void finish_preparing(CaptureApp& app, const std::string& status) { app._finish_preparing(status); }
  static void on_close(CaptureApp& app) { app._on_close(); }
  static std::optional<QQWindowInfo> select_window(CaptureApp& app, const std::vector<QQWindowInfo>& candidates) {
    return app._select_window(candidates);
  }
};

namespace testing {

// Message boxes and file dialogs that answer from a script and log every call as "kind(title|message)".
struct DialogScript {
  std::vector<std::string> log;
  std::deque<std::string> files;     // answers of ask_open_file, in order; none left: cancelled
  std::deque<bool> answers;          // answers of ask_yes_no; none left: no
  std::function<void()> while_open;  // runs while a box is open (the drain is held up meanwhile)
  std::string joined() const;
};

class ScriptedDialogs : public Dialogs {
 public:
  explicit ScriptedDialogs(std::shared_ptr<DialogScript> script) : _script(std::move(script)) {}
  void show_info(const std::string& title, const std::string& message) override;
  void show_warning(const std::string& title, const std::string& message) override;
  void show_error(const std::string& title, const std::string& message) override;
  bool ask_yes_no(const std::string& title, const std::string& message) override;
  std::string ask_open_file(const std::string& title, const std::vector<FileType>& file_types) override;

 private:
  void _record(const std::string& entry);
  std::shared_ptr<DialogScript> _script;
};

class WindowFixture {
 public:
  // LOCALAPPDATA, USERPROFILE, ProgramFiles and ProgramFiles(x86) point into a new temporary folder, which
  // is also the current folder; no QQ.exe and no installer exist until a test makes them.
  WindowFixture();
  // Waits for the window's preparation and worker threads before the platform goes.
  ~WindowFixture();

  // Stops the window's worker and waits up to 30 s each for it and the preparation to end. For teardowns
  // whose own simulated windows must outlive those threads; a test that failed half-way leaves them running.
  void wait_for_threads();

  // Builds the window (once per test, after the test has arranged files and settings), on the simulated
  // platform unless another is given.
  CaptureApp& open(StartupPreparation::Kinds kinds = {}, std::optional<platform::Platform> platform = std::nullopt);
  CaptureApp& app() { return *_app; }

  // Creates ProgramFiles/Tencent/QQ/Bin/QQ.exe and returns its path.
  std::filesystem::path install_qq();
  std::filesystem::path profile_dir() const { return temp / "profile"; }
  std::filesystem::path settings_file() const { return temp / "appdata" / "Varnholt" / "settings.json"; }

  // Texts and widget states as shown.
  std::string var(const char* name);
  std::string state(const char* widget);
  std::string text(const char* widget);
  std::string log_text();
  // "start=normal pause=disabled:暂停 stop=disabled retry=disabled folder=disabled xlsx=disabled".
  std::string buttons();
  std::string progress();  // "value/maximum"

  // Runs the Tk event loop until `done` holds; false after `timeout_s` real seconds.
  bool pump_until(const std::function<bool()>& done, double timeout_s = 20);
  // Runs the loop for `seconds` real seconds.
  void pump_for(double seconds);
  // Runs `action` from inside the loop once the window-choice dialog is on screen and holds the grab.
  void when_choice_open(std::function<void()> action);
  // Invokes a button as a click would.
  void press(const char* widget);

  platform::sim::SimPlatform sim;
  TempDir temp;
  std::shared_ptr<DialogScript> dialogs = std::make_shared<DialogScript>();

 private:
  std::unique_ptr<ScopedEnv> _local_app_data, _user_profile, _program_files, _program_files_x86;
  std::unique_ptr<ScopedCurrentDir> _current_dir;
  std::unique_ptr<CaptureApp> _app;
  int _action_serial = 0;
};

// Holds background threads at a point until the test lets them pass, one permit per pass.
class Gate {
 public:
  // Blocks until a permit is there (or the gate is open) and takes it.
  void pass();
  void allow(int permits);
  // Lets everything through from now on.
  void open();
  // Threads that have passed, and threads waiting now.
  int passed();
  int waiting();

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  int _permits = 0;
  int _passed = 0;
  int _waiting = 0;
  bool _open = false;
};

// QQAutomation on the simulated desktop whose every lookup first passes `gate`; records the bound handles.
struct GatedLookups {
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::shared_ptr<std::vector<std::int64_t>> bound = std::make_shared<std::vector<std::int64_t>>();
  StartupPreparation::Kinds kinds(platform::Platform platform) const;
  // The same, with every listing of the QQ main windows first passing `listing` (a preparation held mid-way).
  StartupPreparation::Kinds kinds_holding_listing(platform::Platform platform, std::shared_ptr<Gate> listing) const;
};

// A start event's map payload.
WorkerEvent stage_event(std::int64_t generation, const std::string& message);
QQWindowInfo window_info(std::int64_t pid, std::int64_t handle, std::int64_t left = 10, std::int64_t top = 20);

}  // namespace testing
}  // namespace varnholt
