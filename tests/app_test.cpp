// varnholt_app as a process: what each command line prints, where, and with which exit status; and the
// smoke test, which must leave its temporary folder clean. The smoke test needs a display (Xvfb).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>

#include "smoke_test.hpp"
#include "test_support.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/platform/sim/sim_platform.hpp"

namespace varnholt {
namespace {

struct AppRun {
  int status;
  std::string out;
  std::string err;
};

// A child that opens its window by mistake would wait for a user forever; it is ended after this long
// (the sanitizers' smoke test takes a few seconds).
constexpr int CHILD_LIMIT_S = 60;
// What coreutils' timeout returns for a child it had to end.
constexpr int TIMED_OUT = 124;

// Runs `command` (a shell command line) under the time limit; its exit status, -1 when it did not exit.
int run_limited(const std::string& command) {
  const std::string limited = "timeout --kill-after=5 " + std::to_string(CHILD_LIMIT_S) + " " + command;
  const int raw = std::system(limited.c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  EXPECT_NE(status, TIMED_OUT) << "still running after " << CHILD_LIMIT_S << " s: " << command;
  return status;
}

// Runs the program with `arguments` (already shell-quoted) in a clean TMPDIR and settings folder.
AppRun run_app(const testing::TempDir& temp, const std::string& arguments) {
  const std::string out = path_to_utf8(temp / "out.txt");
  const std::string err = path_to_utf8(temp / "err.txt");
  std::filesystem::create_directories(temp / "tmp");
  const std::string command = "env TMPDIR='" + path_to_utf8(temp / "tmp") + "' LOCALAPPDATA='" +
                              path_to_utf8(temp / "appdata") + "' '" + VARNHOLT_APP_PATH + "' " + arguments + " >'" +
                              out + "' 2>'" + err + "'";
  const int status = run_limited(command);
  return {status, testing::read_bytes(temp / "out.txt"), testing::read_bytes(temp / "err.txt")};
}

TEST(AppProcess, VersionHelpAndUsageErrors) {
  testing::TempDir temp;
  struct Case {
    std::string arguments;
    int status;
    std::string out;
    std::string err_start;
  };
  const std::string usage = "usage: varnholt_app [-h] [--version]\n";
  const std::vector<Case> cases = {
      {"--version", 0, "1.3.0\n", ""},
      {"--v", 0, "1.3.0\n", ""},
      {"--version --smoke-test", 0, "1.3.0\n", ""},
      {"--help", 0, usage + "\nVarnholt\n\noptions:\n  -h, --help  show this help message and exit\n  --version\n", ""},
      {"--bad", 2, "", usage + "varnholt_app: error: unrecognized arguments: --bad\n"},
      {"list.txt", 2, "", usage + "varnholt_app: error: unrecognized arguments: list.txt\n"},
  };
  for (const Case& c : cases) {
    AppRun run = run_app(temp, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_EQ(run.out, c.out) << c.arguments;
    EXPECT_EQ(run.err, c.err_start) << c.arguments;
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp / "tmp"));
  EXPECT_FALSE(std::filesystem::exists(temp / "appdata"));  // --version reads and writes no settings
}

TEST(AppProcess, SmokeTestPassesAndLeavesNothingInTheTemporaryFolder) {
  testing::TempDir temp;
  for (const char* option : {"--smoke-test", "--smoke"}) {
    AppRun run = run_app(temp, option);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "GUI smoke test passed\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(temp / "tmp"));
  }
}

TEST(AppProcess, AnErrorAtTheTopEndsWithStatusOneAndItsKind) {
  testing::TempDir temp;
  // No display: the window toolkit cannot start.
  const std::string command =
      std::string("env -u DISPLAY '") + VARNHOLT_APP_PATH + "' --smoke-test 2>'" + path_to_utf8(temp / "err.txt") + "'";
  EXPECT_EQ(run_limited(command), 1);
  EXPECT_EQ(testing::read_bytes(temp / "err.txt"),
            "varnholt_app: TclError: no display name and no $DISPLAY environment variable\n");
}

TEST(SmokeTest, RunsInProcessInAFolderItRemoves) {
  testing::TempDir temp;
  testing::ScopedEnv app_data("LOCALAPPDATA", path_to_utf8(temp / "appdata"));
  platform::sim::SimPlatform sim;
  app::run_smoke_test(sim.platform(), temp.path());
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

// A copy of the shipped library under `root`/resources, changed by `change` (given the library folder).
void copy_library(const std::filesystem::path& root, const std::function<void(const std::filesystem::path&)>& change) {
  const std::filesystem::path library = root / "resources" / "icon_templates";
  std::filesystem::create_directories(library);
  std::filesystem::copy(testing::source_root() / "resources" / "icon_templates", library,
                        std::filesystem::copy_options::recursive);
  change(library);
}

// Replaces the first `from` in the library's manifest by `to`.
std::function<void(const std::filesystem::path&)> in_manifest(const std::string& from, const std::string& to) {
  return [from, to](const std::filesystem::path& library) {
    std::string manifest = testing::read_bytes(library / "manifest.json");
    const std::size_t at = manifest.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    testing::write_bytes(library / "manifest.json", manifest.replace(at, from.size(), to));
  };
}

// The library found over the roots it is given decides; the working folder goes in every case.
TEST(SmokeTest, PassesOnlyOnALibraryThatConfirmsTheBadgeAndRemovesItsFolder) {
  struct Case {
    std::string what;
    std::function<void(const std::filesystem::path&)> change;  // none: no library at all
    std::string failure;                                       // its start; "" for a pass
  };
  const std::string not_confirmed = "RuntimeError: Icon recognition smoke test failed";
  const std::vector<Case> cases = {
      {"an unchanged copy", [](const std::filesystem::path&) {}, ""},
      {"no library", nullptr, "RuntimeError: Icon template smoke test failed: template folder not found"},
      {"the badge template missing",
       [](const std::filesystem::path& library) { std::filesystem::remove(library / "yellow_diamond_01.png"); },
       "FileNotFoundError: "},
      {"the badge confirmed under another name", in_manifest("\"黄钻\"", "\"金钻\""), not_confirmed},
      {"the badge only to be reviewed", in_manifest("\"auto_threshold\": 0.9", "\"auto_threshold\": 1.5"),
       not_confirmed},
  };
  for (const Case& c : cases) {
    testing::TempDir temp;
    testing::ScopedEnv app_data("LOCALAPPDATA", path_to_utf8(temp / "appdata"));
    std::filesystem::create_directories(temp / "tmp");
    if (c.change) copy_library(temp / "install", c.change);
    platform::sim::SimPlatform sim;
    const std::string failure =
        testing::failure_of([&] { app::run_smoke_test(sim.platform(), temp / "tmp", {temp / "install"}); });
    if (c.failure.empty()) {
      EXPECT_EQ(failure, "") << c.what;
    } else {
      EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure) << c.what << ": " << failure;
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp / "tmp")) << c.what;
  }
}

}  // namespace
}  // namespace varnholt
