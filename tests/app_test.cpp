// varnholt_app as a process: what each command line prints, where, and with which exit status; and the
// smoke test, which must leave its temporary folder clean. The smoke test needs a display (Xvfb).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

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

// Runs the program with `arguments` (already shell-quoted) in a clean TMPDIR and settings folder.
AppRun run_app(const testing::TempDir& temp, const std::string& arguments) {
  const std::string out = path_to_utf8(temp / "out.txt");
  const std::string err = path_to_utf8(temp / "err.txt");
  std::filesystem::create_directories(temp / "tmp");
  const std::string command = "TMPDIR='" + path_to_utf8(temp / "tmp") + "' LOCALAPPDATA='" +
                              path_to_utf8(temp / "appdata") + "' '" + VARNHOLT_APP_PATH + "' " + arguments + " >'" +
                              out + "' 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::read_bytes(temp / "out.txt"),
          testing::read_bytes(temp / "err.txt")};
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
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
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

}  // namespace
}  // namespace varnholt
