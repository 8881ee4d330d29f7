#include "varnholt/platform/process.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "test_support.hpp"
#include "varnholt/errors.hpp"

namespace varnholt::platform {
namespace {

TEST(SystemProcesses, StartsTheProgramInTheGivenFolderWithNoArguments) {
  testing::TempDir temp;
  std::filesystem::path program = temp / "bin" / "start me.sh";
  testing::write_bytes(program, "#!/bin/sh\necho \"$(pwd) $#\" > started.txt\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::filesystem::create_directory(temp / "work");

  std::int64_t pid = system_processes().start(program, temp / "work");
  int status = 0;
  ASSERT_EQ(waitpid(static_cast<pid_t>(pid), &status, 0), pid);
  EXPECT_EQ(testing::read_bytes(temp / "work" / "started.txt"),
            std::filesystem::canonical(temp / "work").string() + " 0\n");
}

TEST(SystemProcesses, TakesARelativeProgramPathFromTheCallersFolder) {
  testing::TempDir temp;
  testing::write_bytes(temp / "QQ" / "run.sh", "#!/bin/sh\necho started > started.txt\n");
  std::filesystem::permissions(temp / "QQ" / "run.sh", std::filesystem::perms::owner_all);
  testing::ScopedCurrentDir in_temp(temp.path());

  std::int64_t pid = system_processes().start("QQ/run.sh", std::filesystem::absolute("QQ"));
  int status = 0;
  ASSERT_EQ(waitpid(static_cast<pid_t>(pid), &status, 0), pid);
  EXPECT_EQ(testing::read_bytes(temp / "QQ" / "started.txt"), "started\n");
}

TEST(SystemProcesses, FailsWithTheOSErrorWhenNothingCanStart) {
  testing::TempDir temp;
  std::filesystem::path program = temp / "QQ.exe";
  testing::write_bytes(program, "MZ");
  try {
    system_processes().start(program, temp.path());
    FAIL() << "a file without execute permission started";
  } catch (const OSError& error) {
    EXPECT_EQ(error.kind(), "PermissionError");
  }
  EXPECT_THROW(system_processes().start(temp / "missing", temp.path()), FileNotFoundError);
}

}  // namespace
}  // namespace varnholt::platform
