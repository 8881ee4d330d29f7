// How fast the program starts and how much memory its idle window holds, measured from outside as a user
// meets them: `varnholt_app --version` (target: under 20 ms), the time from spawning the program until its
// window is mapped on the X display, beside the same time for a bare Tk window from `wish` on the same
// machine (target: within 1.2x of it) and for a Tk window that shows Chinese text, and the resident memory
// of each once its window is open and idle (rss_mib). Needs a display: run under xvfb-run. VARNHOLT_STARTUP_APP names another build's program to
// compare with; VARNHOLT_STARTUP_WISH another wish.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for the window's first poll and layout passes to settle; the memory is read after it.
constexpr auto IDLE_WAIT = std::chrono::milliseconds(500);
constexpr auto MAP_TIMEOUT = std::chrono::seconds(10);

std::string app_path() {
  const char* other = std::getenv("VARNHOLT_STARTUP_APP");
  return other != nullptr && *other != '\0' ? other : VARNHOLT_APP_PATH;
}

std::string wish_path() {
  const char* other = std::getenv("VARNHOLT_STARTUP_WISH");
  return other != nullptr && *other != '\0' ? other : "/usr/bin/wish";
}

// A child with its output discarded and the settings and batch folders in a scratch folder, so that the
// user's own settings are neither read nor written.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::filesystem::path& scratch) {
    std::vector<std::string> env_texts;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (text.rfind("LOCALAPPDATA=", 0) != 0 && text.rfind("USERPROFILE=", 0) != 0) env_texts.push_back(text);
    }
    env_texts.push_back("LOCALAPPDATA=" + (scratch / "appdata").string());
    env_texts.push_back("USERPROFILE=" + (scratch / "profile").string());
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (std::string& text : env_texts) env.push_back(text.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawn(&_pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) _pid = -1;
  }
  ~Child() {
    if (_pid > 0) {
      kill(_pid, SIGKILL);
      wait();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return _pid > 0; }
  pid_t pid() const { return _pid; }

  // The exit status, or -1 when it did not exit by itself.
  int wait() {
    int status = 0;
    const pid_t ended = waitpid(_pid, &status, 0);
    _pid = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t _pid = -1;
};

// Resident memory of a process in MiB, from /proc.
double rss_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kib = 0;
      status >> kib;
      return kib / 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

// Waits for the first top-level window to be mapped on the display; false after MAP_TIMEOUT. The root's
// structure events must have been selected before the child was spawned.
bool wait_for_map(Display* display) {
  const auto deadline = Clock::now() + MAP_TIMEOUT;
  while (Clock::now() < deadline) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display)) return true;
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 10);
  }
  return false;
}

void BM_Version(benchmark::State& state) {
  varnholt::testing::TempDir scratch;
  for (auto _ : state) {
    Child child({app_path(), "--version"}, scratch.path());
    if (!child.started() || child.wait() != 0) {
      state.SkipWithError(("cannot run " + app_path() + " --version").c_str());
      return;
    }
  }
}
BENCHMARK(BM_Version)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// From the spawn until the first window is mapped; the idle memory is read afterwards, outside the time.
void window_start(benchmark::State& state, const std::vector<std::string>& argv) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  varnholt::testing::TempDir scratch;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  double memory = 0;
  for (auto _ : state) {
    XSync(display, True);  // drops the events of the previous round
    const auto start = Clock::now();
    Child child(argv, scratch.path());
    if (!child.started() || !wait_for_map(display)) {
      state.SkipWithError(("no window from " + argv[0]).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    std::this_thread::sleep_for(IDLE_WAIT);
    memory = rss_mib(child.pid());
  }
  state.counters["rss_mib"] = memory;
  XCloseDisplay(display);
}

void BM_ProgramWindow(benchmark::State& state) { window_start(state, {app_path()}); }
BENCHMARK(BM_ProgramWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The floor: Tk alone, an empty window from an empty script.
void BM_BareTkWindow(benchmark::State& state) {
  varnholt::testing::TempDir scripts;
  varnholt::testing::write_bytes(scripts / "empty.tcl", "");
  window_start(state, {wish_path(), (scripts / "empty.tcl").string()});
}
BENCHMARK(BM_BareTkWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Tk with the one thing every window of the program needs beyond it: text in Chinese, which loads
// fontconfig's configuration and a CJK font before the window can be laid out.
void BM_TkWindowWithChineseText(benchmark::State& state) {
  varnholt::testing::TempDir scripts;
  varnholt::testing::write_bytes(scripts / "label.tcl", "pack [label .l -text \"\u5f00\u59cb\u622a\u56fe\"]\n");
  window_start(state, {wish_path(), (scripts / "label.tcl").string()});
}
BENCHMARK(BM_TkWindowWithChineseText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
