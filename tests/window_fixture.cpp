#include "window_fixture.hpp"

#include <chrono>
#include <thread>

#include "varnholt/paths.hpp"

namespace varnholt::testing {

std::string DialogScript::joined() const {
  std::string all;
  for (const std::string& entry : log) all += (all.empty() ? "" : " ") + entry;
  return all;
}

void ScriptedDialogs::_record(const std::string& entry) {
  _script->log.push_back(entry);
  if (_script->while_open) _script->while_open();
}

void ScriptedDialogs::show_info(const std::string& title, const std::string& message) {
  _record("info(" + title + "|" + message + ")");
}

void ScriptedDialogs::show_warning(const std::string& title, const std::string& message) {
  _record("warning(" + title + "|" + message + ")");
}

void ScriptedDialogs::show_error(const std::string& title, const std::string& message) {
  _record("error(" + title + "|" + message + ")");
}

bool ScriptedDialogs::ask_yes_no(const std::string& title, const std::string& message) {
  _record("ask(" + title + "|" + message + ")");
  if (_script->answers.empty()) return false;
  bool answer = _script->answers.front();
  _script->answers.pop_front();
  return answer;
}

std::string ScriptedDialogs::ask_open_file(const std::string& title, const std::vector<FileType>& file_types) {
  std::string types;
  for (const FileType& type : file_types) {
    types += (types.empty() ? "" : ";") + type.label + ":";
    for (std::size_t i = 0; i < type.patterns.size(); ++i) types += (i ? " " : "") + type.patterns[i];
  }
  _record("open(" + title + "|" + types + ")");
  if (_script->files.empty()) return "";
  std::string answer = _script->files.front();
  _script->files.pop_front();
  return answer;
}

WindowFixture::WindowFixture() {
  _local_app_data = std::make_unique<ScopedEnv>("LOCALAPPDATA", path_to_utf8(temp / "appdata"));
  _user_profile = std::make_unique<ScopedEnv>("USERPROFILE", path_to_utf8(profile_dir()));
  _program_files = std::make_unique<ScopedEnv>("ProgramFiles", path_to_utf8(temp / "programs"));
  _program_files_x86 = std::make_unique<ScopedEnv>("ProgramFiles(x86)", std::nullopt);
  _current_dir = std::make_unique<ScopedCurrentDir>(temp.path());
  // A paused worker sleeps in steps on the virtual clock while the test waits in real time.
  sim.clock.set_pace(0.01);
}

WindowFixture::~WindowFixture() { wait_for_threads(); }

void WindowFixture::wait_for_threads() {
  if (!_app) return;
  if (_app->preparation) _app->preparation->wait_for_end(30);
  if (_app->worker) {
    _app->worker->stop();
    _app->worker->wait_for_end(30);
  }
}

CaptureApp& WindowFixture::open(StartupPreparation::Kinds kinds, std::optional<platform::Platform> platform) {
  _app = std::make_unique<CaptureApp>(platform.value_or(sim.platform()), std::make_unique<ScriptedDialogs>(dialogs),
                                      std::move(kinds));
  // On screen, as the event loop would have it before the user's first click.
  _app->tk().call({"update"});
  return *_app;
}

std::filesystem::path WindowFixture::install_qq() {
  auto exe = temp / "programs" / "Tencent" / "QQ" / "Bin" / "QQ.exe";
  std::filesystem::create_directories(exe.parent_path());
  write_bytes(exe, "MZ");
  return exe;
}

std::string WindowFixture::var(const char* name) { return _app->tk().get_var(name); }

std::string WindowFixture::state(const char* widget) { return _app->tk().call({widget, "cget", "-state"}); }

std::string WindowFixture::text(const char* widget) { return _app->tk().call({widget, "cget", "-text"}); }

std::string WindowFixture::log_text() { return _app->tk().call({CaptureApp::log_text, "get", "1.0", "end-1c"}); }

std::string WindowFixture::buttons() {
  return "start=" + state(CaptureApp::start_button) + " pause=" + state(CaptureApp::pause_button) + ":" +
         text(CaptureApp::pause_button) + " stop=" + state(CaptureApp::stop_button) +
         " retry=" + state(CaptureApp::retry_button) + " folder=" + state(CaptureApp::open_folder_button) +
         " xlsx=" + state(CaptureApp::open_xlsx_button);
}

std::string WindowFixture::progress() {
  TkInterp& tk = _app->tk();
  auto number = [](const std::string& text) { return std::to_string(static_cast<long long>(std::stod(text))); };
  return number(tk.call({CaptureApp::progress, "cget", "-value"})) + "/" +
         number(tk.call({CaptureApp::progress, "cget", "-maximum"}));
}

bool WindowFixture::pump_until(const std::function<bool()>& done, double timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!_app->tk().do_one_event(false)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void WindowFixture::pump_for(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  pump_until([&] { return std::chrono::steady_clock::now() > end; }, seconds + 1);
}

void WindowFixture::when_choice_open(std::function<void()> action) {
  const std::string command = "test_action_" + std::to_string(++_action_serial);
  TkInterp& tk = _app->tk();
  tk.create_command(command, [this, &tk, command, action = std::move(action)](const std::vector<std::string>&) {
    const bool open = tk.call({"winfo", "exists", CaptureApp::choice_dialog}) == "1" &&
                      tk.call({"winfo", "viewable", CaptureApp::choice_dialog}) == "1";
    if (open) {
      action();
    } else {
      tk.call({"after", 10, command});
    }
    return std::string();
  });
  tk.call({"after", 10, command});
}

void WindowFixture::press(const char* widget) { _app->tk().call({widget, "invoke"}); }

void Gate::pass() {
  std::unique_lock lock(_mutex);
  ++_waiting;
  _changed.notify_all();
  _changed.wait(lock, [&] { return _open || _permits > 0; });
  if (!_open) --_permits;
  --_waiting;
  ++_passed;
  _changed.notify_all();
}

void Gate::allow(int permits) {
  std::lock_guard lock(_mutex);
  _permits += permits;
  _changed.notify_all();
}

void Gate::open() {
  std::lock_guard lock(_mutex);
  _open = true;
  _changed.notify_all();
}

int Gate::passed() {
  std::lock_guard lock(_mutex);
  return _passed;
}

int Gate::waiting() {
  std::lock_guard lock(_mutex);
  return _waiting;
}

namespace {

class GatedAutomation : public Automation {
 public:
  GatedAutomation(std::unique_ptr<Automation> inner, std::shared_ptr<Gate> gate)
      : _inner(std::move(inner)), _gate(std::move(gate)) {}
  CaptureOutcome query_and_capture(const std::string& qq, const std::filesystem::path& screenshot_path) override {
    _gate->pass();
    return _inner->query_and_capture(qq, screenshot_path);
  }

 private:
  std::unique_ptr<Automation> _inner;
  std::shared_ptr<Gate> _gate;
};

}  // namespace

StartupPreparation::Kinds GatedLookups::kinds(platform::Platform platform) const {
  StartupPreparation::Kinds kinds;
  auto create = AutomationType::qq(platform).create;
  kinds.automation_type.create = [create, gate = gate,
                                  bound = bound](std::int64_t handle) -> std::unique_ptr<Automation> {
    bound->push_back(handle);
    return std::make_unique<GatedAutomation>(create(handle), gate);
  };
  return kinds;
}

StartupPreparation::Kinds GatedLookups::kinds_holding_listing(platform::Platform platform,
                                                              std::shared_ptr<Gate> listing) const {
  StartupPreparation::Kinds held = kinds(platform);
  held.automation_type.list_main_windows = [listing, list = AutomationType::qq(platform).list_main_windows] {
    listing->pass();
    return list();
  };
  return held;
}

WorkerEvent stage_event(std::int64_t generation, const std::string& message) {
  return {"startup_stage", EventMap{{"generation", generation}, {"message", message}}};
}

QQWindowInfo window_info(std::int64_t pid, std::int64_t handle, std::int64_t left, std::int64_t top) {
  return {pid, handle, "QQ", left, top, 400, 800};
}

}  // namespace varnholt::testing
