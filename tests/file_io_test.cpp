/*
 * Checks that a file is replaced by writing a temporary sibling and renaming it over the target,
 * and that reading enforces a size limit. Folders placed where a file should go make either the
 * rename or the temporary write fail, which shows what each failure leaves on disk.
 */
#include "varnholt/file_io.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "varnholt/errors.hpp"

namespace varnholt {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

TEST(ReplaceFile, WritesThroughTheSiblingAndLeavesNoTemporary) {
  TempDir dir;
  write_bytes(dir / "run_meta.json", "old");
  replace_file(dir / "run_meta.json", "new");
  EXPECT_EQ(read_bytes(dir / "run_meta.json"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "run_meta.tmp"));
  // The extension is replaced, not appended, so two files in a folder that differ only in
  // extension share one temporary and must not be written at the same time.
  EXPECT_EQ(tmp_sibling(dir / "Varnholt清单.csv"), dir / "Varnholt清单.tmp");
}

TEST(ReplaceFile, FailedRenameKeepsTheTargetAndTheSibling) {
  TempDir dir;
  // A non-empty folder in the target's place cannot be replaced by a file.
  std::filesystem::create_directories(dir / "list.csv" / "inside");
  // The sibling is written in full before the rename fails, so the new content survives there.
  EXPECT_THROW(replace_file(dir / "list.csv", "fresh"), OSError);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "list.csv" / "inside"));
  EXPECT_EQ(read_bytes(dir / "list.tmp"), "fresh");
  // Once the obstacle is gone the next write succeeds and takes the sibling away.
  std::filesystem::remove_all(dir / "list.csv");
  // The leftover "fresh" sibling is no obstacle: it is overwritten and then renamed away.
  replace_file(dir / "list.csv", "later");
  EXPECT_EQ(read_bytes(dir / "list.csv"), "later");
  EXPECT_FALSE(std::filesystem::exists(dir / "list.tmp"));
}

TEST(ReplaceFile, FailedTemporaryWriteLeavesTheTargetUntouched) {
  TempDir dir;
  write_bytes(dir / "settings.json", "{}");
  // A folder under the sibling's name makes the first step fail, before the target is touched.
  std::filesystem::create_directory(dir / "settings.tmp");
  EXPECT_THROW(replace_file(dir / "settings.json", "x"), OSError);
  EXPECT_EQ(read_bytes(dir / "settings.json"), "{}");
}

TEST(ReadFile, ReportsMissingFoldersAndOversizedFiles) {
  TempDir dir;
  EXPECT_THROW(read_file(dir / "missing.txt", 100), FileNotFoundError);
  EXPECT_THROW(read_file(dir.path(), 100), OSError);
  write_bytes(dir / "big.txt", std::string(101, 'x'));
  // The limit is inclusive: 101 bytes against a limit of 100 are refused outright, not cut short,
  // and pass with a limit of 101.
  EXPECT_THROW(read_file(dir / "big.txt", 100), OSError);
  EXPECT_EQ(read_file(dir / "big.txt", 101).size(), 101u);
}

}  // namespace
}  // namespace varnholt
