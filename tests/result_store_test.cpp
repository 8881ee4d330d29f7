#include "varnholt/result_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "test_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/paths.hpp"

namespace varnholt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::failure_of;
using testing::read_bytes;
using testing::ScopedEnv;
using testing::ScopedTimeZone;
using testing::TempDir;
using testing::write_bytes;

const std::string BOM = "\xEF\xBB\xBF";
const std::string HEADER =
    "序号,QQ号,查询结果,截图文件,本地截图路径,已点亮图标全明细,图标置信度明细,已确认数量,待确认数量,识别状态,"
    "识别错误,备注,错误原因,查询时间\r\n";

// 2024-05-01 12:34:56 UTC, shown in a zone eight hours ahead.
const std::chrono::system_clock::time_point START =
    std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + 12h + 34min + 56s;

std::shared_ptr<const CaptureResult> result(std::int64_t index, const std::string& qq, const std::string& status) {
  return std::make_shared<const CaptureResult>(CaptureResult{.index = index, .qq = qq, .status = status});
}

// Every entry under `dir`, relative, sorted, folders marked with a trailing "/".
std::string tree(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(path_to_utf8(fs::relative(entry.path(), dir)) + (entry.is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

std::string meta(const fs::path& batch_dir, const std::string& state, int number_count, int result_count,
                 const std::string& updated_at) {
  return "{\r\n  \"state\": \"" + state + "\",\r\n  \"number_count\": " + std::to_string(number_count) +
         ",\r\n  \"result_count\": " + std::to_string(result_count) + ",\r\n  \"batch_dir\": \"" +
         path_to_utf8(batch_dir) + "\",\r\n  \"xlsx\": \"" + path_to_utf8(batch_dir) +
         "/Varnholt清单_含图片.xlsx\",\r\n  \"updated_at\": \"" + updated_at + "\"\r\n}";
}

class BatchStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<BatchStore> store(std::vector<std::string> numbers) {
    return std::make_unique<BatchStore>(std::move(numbers), clock_, root_);
  }
  std::string csv(const BatchStore& store) { return read_bytes(store.csv_path); }
  fs::path csv_tmp(const BatchStore& store) { return store.batch_dir / path_from_utf8("Varnholt清单.tmp"); }
  fs::path meta_tmp(const BatchStore& store) { return store.batch_dir / "run_meta.tmp"; }

  ScopedTimeZone zone_{"CST-8"};
  TempDir dir_;
  fs::path root_ = dir_ / path_from_utf8("输出");
  platform::VirtualClock clock_{START};
};

TEST_F(BatchStoreTest, NewStoreMakesATimeNamedFolderWithItsFoldersListAndRunningRecord) {
  auto batch = store({"11111", "22222", "33333"});
  EXPECT_EQ(batch->batch_dir, root_ / "20240501_203456");
  EXPECT_EQ(tree(root_),
            "20240501_203456/ 20240501_203456/Varnholt清单.csv 20240501_203456/run_meta.json "
            "20240501_203456/screenshots/ 20240501_203456/待确认图标/");
  EXPECT_EQ(csv(*batch), BOM + HEADER);
  EXPECT_EQ(read_bytes(batch->meta_path), meta(batch->batch_dir, "running", 3, 0, "2024-05-01T20:34:56+08:00"));
  EXPECT_EQ(batch->screenshot_path("11111"), root_ / "20240501_203456" / "screenshots" / "11111.png");
}

TEST_F(BatchStoreTest, CsvRecordsFollowTheNumberListWhateverTheOrderOfStoring) {
  auto batch = store({"11111", "22222", "33333"});
  batch->upsert(result(3, "33333", "未找到相关资料"));
  EXPECT_EQ(csv(*batch), BOM + HEADER + "3,33333,未找到相关资料,,,,,0,0,未识别,,,,\r\n");
  batch->upsert(result(1, "11111", "查询失败"));
  batch->upsert(result(3, "33333", "群资料，非个人QQ"));
  EXPECT_EQ(csv(*batch), BOM + HEADER +
                             "1,11111,查询失败,,,,,0,0,未识别,,,,\r\n"
                             "3,33333,群资料，非个人QQ,,,,,0,0,未识别,,,,\r\n");
  EXPECT_FALSE(fs::exists(csv_tmp(*batch)));
}

TEST_F(BatchStoreTest, CsvQuotesOnlyFieldsWithCommaQuoteOrLineBreak) {
  auto batch = store({"12345"});
  batch->upsert(std::make_shared<const CaptureResult>(CaptureResult{
      .index = 7,
      .qq = "12345",
      .status = "个人资料已截图",
      .screenshot_file = "12345.png",
      .screenshot_path = "C:\\批次 1\\12345.png",
      .remark = "a,b",
      .error = "say \"hi\"",
      .checked_at = "2024-05-01T20:35:00+08:00",
      .icon_details = "黄钻\n红钻",
      .icon_confidence_details = "x\ry",
      .confirmed_icon_count = 2,
      .pending_icon_count = -1,
      .recognition_status = "部分确认",
      .recognition_error = " ",
  }));
  EXPECT_EQ(csv(*batch), BOM + HEADER +
                             "7,12345,个人资料已截图,12345.png,C:\\批次 1\\12345.png,\"黄钻\n红钻\",\"x\ry\",2,-1,"
                             "部分确认, ,\"a,b\",\"say \"\"hi\"\"\",2024-05-01T20:35:00+08:00\r\n");
}

TEST_F(BatchStoreTest, StoredRecordsAreSharedNotCopied) {
  auto batch = store({"12345"});
  auto stored = result(1, "12345", "查询失败");
  batch->upsert(stored);
  ResultMap results = batch->results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.at("12345").get(), stored.get());
  EXPECT_EQ(failure_of([&] { batch->upsert(nullptr); }), "TypeError: BatchStore.upsert needs a result, not none");
}

TEST_F(BatchStoreTest, FailedNumbersFollowTheListAndCountRepeats) {
  auto batch = store({"11111", "22222", "11111", "33333", "44444"});
  EXPECT_TRUE(batch->failed_numbers().empty());
  batch->upsert(result(4, "33333", "查询失败"));
  batch->upsert(result(2, "22222", "未找到相关资料"));
  batch->upsert(result(1, "11111", "查询失败"));
  batch->upsert(result(9, "99999", "查询失败"));  // not in the list
  EXPECT_EQ(batch->failed_numbers(), (std::vector<std::string>{"11111", "11111", "33333"}));
  EXPECT_EQ(csv(*batch), BOM + HEADER +
                             "1,11111,查询失败,,,,,0,0,未识别,,,,\r\n"
                             "2,22222,未找到相关资料,,,,,0,0,未识别,,,,\r\n"
                             "1,11111,查询失败,,,,,0,0,未识别,,,,\r\n"
                             "4,33333,查询失败,,,,,0,0,未识别,,,,\r\n");
  batch->finish();
  EXPECT_EQ(read_bytes(batch->meta_path), meta(batch->batch_dir, "completed", 5, 4, "2024-05-01T20:34:56+08:00"));
}

TEST_F(BatchStoreTest, FinishRewritesTheListThenTheRecordWithItsState) {
  auto batch = store({"11111"});
  clock_.advance(65);
  batch->upsert(result(1, "11111", "个人资料已截图"));
  EXPECT_EQ(read_bytes(batch->meta_path), meta(batch->batch_dir, "running", 1, 0, "2024-05-01T20:34:56+08:00"));
  fs::remove(batch->csv_path);
  batch->finish("stopped");
  EXPECT_EQ(csv(*batch), BOM + HEADER + "1,11111,个人资料已截图,,,,,0,0,未识别,,,,\r\n");
  EXPECT_EQ(read_bytes(batch->meta_path), meta(batch->batch_dir, "stopped", 1, 1, "2024-05-01T20:36:01+08:00"));
  batch->finish();
  EXPECT_EQ(read_bytes(batch->meta_path), meta(batch->batch_dir, "completed", 1, 1, "2024-05-01T20:36:01+08:00"));
  EXPECT_FALSE(fs::exists(meta_tmp(*batch)));
}

TEST_F(BatchStoreTest, EmptyNumberListIsAccepted) {
  auto batch = store({});
  batch->upsert(result(1, "12345", "查询失败"));
  batch->finish();
  EXPECT_EQ(csv(*batch), BOM + HEADER);
  EXPECT_EQ(read_bytes(batch->meta_path), meta(batch->batch_dir, "completed", 0, 1, "2024-05-01T20:34:56+08:00"));
}

TEST_F(BatchStoreTest, LogAppendsOneEntryPerCallWithCrLfLineBreaks) {
  auto batch = store({"11111"});
  EXPECT_FALSE(fs::exists(batch->log_path));
  batch->append_log("开始 11111");
  clock_.advance(3);
  batch->append_log("工作线程异常：RuntimeError: x\nTraceback\r\nline\rend");
  batch->append_log("");
  EXPECT_EQ(read_bytes(batch->log_path),
            "2024-05-01T20:34:56+08:00 开始 11111\r\n"
            "2024-05-01T20:34:59+08:00 工作线程异常：RuntimeError: x\r\nTraceback\r\nline\r\nend\r\n"
            "2024-05-01T20:34:59+08:00 \r\n");
}

TEST_F(BatchStoreTest, ALogThatCannotBeOpenedIsAnOsError) {
  auto batch = store({"11111"});
  fs::create_directory(batch->log_path);
  EXPECT_EQ(failure_of([&] { batch->append_log("x"); }),
            "IsADirectoryError: [Errno 21] Is a directory: '" + path_to_utf8(batch->log_path) + "'");
}

TEST_F(BatchStoreTest, AGivenBatchFolderIsUsedUnchangedAndItsOtherFilesStay) {
  fs::path given = dir_ / "旧批次";
  write_bytes(given / "run.log", "old entry\r\n");
  write_bytes(given / "Varnholt清单.csv", "old list");
  write_bytes(given / "run_meta.json", "{}");
  write_bytes(given / "screenshots" / "11111.png", "png");
  BatchStore batch({"11111"}, clock_, root_, given);
  EXPECT_EQ(batch.batch_dir, given);
  EXPECT_FALSE(fs::exists(root_));
  EXPECT_EQ(read_bytes(batch.csv_path), BOM + HEADER);
  EXPECT_EQ(read_bytes(batch.meta_path), meta(given, "running", 1, 0, "2024-05-01T20:34:56+08:00"));
  batch.append_log("again");
  EXPECT_EQ(read_bytes(batch.log_path), "old entry\r\n2024-05-01T20:34:56+08:00 again\r\n");
  EXPECT_EQ(read_bytes(given / "screenshots" / "11111.png"), "png");
  EXPECT_TRUE(fs::is_directory(given / path_from_utf8("待确认图标")));
}

TEST_F(BatchStoreTest, BatchesBegunInTheSameSecondGetFoldersOfTheirOwn) {
  auto first = store({"11111"});
  first->upsert(result(1, "11111", "查询失败"));
  first->append_log("first");
  write_bytes(root_ / "20240501_203456_3", "a file takes this name");
  auto second = store({"22222"});
  auto third = store({"33333"});
  EXPECT_EQ(second->batch_dir, root_ / "20240501_203456_2");
  EXPECT_EQ(third->batch_dir, root_ / "20240501_203456_4");
  EXPECT_EQ(csv(*first), BOM + HEADER + "1,11111,查询失败,,,,,0,0,未识别,,,,\r\n");
  EXPECT_EQ(read_bytes(first->meta_path), meta(first->batch_dir, "running", 1, 0, "2024-05-01T20:34:56+08:00"));
  EXPECT_EQ(csv(*second), BOM + HEADER);
  EXPECT_EQ(tree(second->batch_dir), "Varnholt清单.csv run_meta.json screenshots/ 待确认图标/");
}

TEST_F(BatchStoreTest, ConstructionFailsWithTheFileSystemError) {
  write_bytes(dir_ / "taken", "a file");
  EXPECT_EQ(failure_of([&] { BatchStore({"1"}, clock_, std::nullopt, dir_ / "taken"); }),
            "NotADirectoryError: [Errno 20] Not a directory: '" + path_to_utf8(dir_ / "taken") + "'");
  write_bytes(dir_ / "batch" / "screenshots", "a file");
  EXPECT_EQ(failure_of([&] { BatchStore({"1"}, clock_, std::nullopt, dir_ / "batch"); }),
            "NotADirectoryError: [Errno 20] Not a directory: '" + path_to_utf8(dir_ / "batch" / "screenshots") + "'");
}

TEST_F(BatchStoreTest, AListThatCannotBeReplacedKeepsItsContentAndTheResultStaysHeld) {
  auto batch = store({"11111", "22222"});
  batch->upsert(result(1, "11111", "个人资料已截图"));
  // Nothing can be renamed over a folder: the list's place is held the way a program holding it open would.
  fs::remove(batch->csv_path);
  write_bytes(batch->csv_path / "held", "held");
  EXPECT_EQ(failure_of([&] { batch->upsert(result(2, "22222", "查询失败")); }),
            "IsADirectoryError: [Errno 21] Is a directory: '" + path_to_utf8(batch->csv_path) + "'");
  EXPECT_EQ(read_bytes(batch->csv_path / "held"), "held");
  EXPECT_EQ(read_bytes(csv_tmp(*batch)), BOM + HEADER +
                                             "1,11111,个人资料已截图,,,,,0,0,未识别,,,,\r\n"
                                             "2,22222,查询失败,,,,,0,0,未识别,,,,\r\n");
  EXPECT_EQ(batch->failed_numbers(), (std::vector<std::string>{"22222"}));
  EXPECT_EQ(batch->results().size(), 2u);

  // finish stops at the list and leaves the status record as it was.
  EXPECT_EQ(failure_of([&] { batch->finish(); }),
            "IsADirectoryError: [Errno 21] Is a directory: '" + path_to_utf8(batch->csv_path) + "'");
  EXPECT_EQ(read_bytes(batch->meta_path), meta(batch->batch_dir, "running", 2, 0, "2024-05-01T20:34:56+08:00"));

  fs::remove_all(batch->csv_path);
  batch->finish();
  EXPECT_EQ(csv(*batch), BOM + HEADER +
                             "1,11111,个人资料已截图,,,,,0,0,未识别,,,,\r\n"
                             "2,22222,查询失败,,,,,0,0,未识别,,,,\r\n");
  EXPECT_FALSE(fs::exists(csv_tmp(*batch)));
  EXPECT_EQ(read_bytes(batch->meta_path), meta(batch->batch_dir, "completed", 2, 2, "2024-05-01T20:34:56+08:00"));
}

TEST_F(BatchStoreTest, AFailedTemporaryWriteLeavesTheListAsItWas) {
  auto batch = store({"11111"});
  fs::create_directory(csv_tmp(*batch));
  EXPECT_EQ(failure_of([&] { batch->upsert(result(1, "11111", "查询失败")); }),
            "IsADirectoryError: [Errno 21] Is a directory: '" + path_to_utf8(csv_tmp(*batch)) + "'");
  EXPECT_EQ(csv(*batch), BOM + HEADER);
  fs::remove(csv_tmp(*batch));
  batch->upsert(result(1, "11111", "查询失败"));
  EXPECT_EQ(csv(*batch), BOM + HEADER + "1,11111,查询失败,,,,,0,0,未识别,,,,\r\n");
}

TEST_F(BatchStoreTest, AStatusRecordThatCannotBeReplacedKeepsItsContent) {
  auto batch = store({"11111"});
  fs::remove(batch->meta_path);
  write_bytes(batch->meta_path / "held", "held");
  EXPECT_EQ(failure_of([&] { batch->finish("stopped"); }),
            "IsADirectoryError: [Errno 21] Is a directory: '" + path_to_utf8(batch->meta_path) + "'");
  EXPECT_EQ(read_bytes(meta_tmp(*batch)), meta(batch->batch_dir, "stopped", 1, 0, "2024-05-01T20:34:56+08:00"));
  fs::remove_all(batch->meta_path);
  batch->finish("stopped");
  EXPECT_EQ(read_bytes(batch->meta_path), meta(batch->batch_dir, "stopped", 1, 0, "2024-05-01T20:34:56+08:00"));
}

TEST(DefaultOutputRoot, UsesTheProfileFolderOrTheHomeFolder) {
  TempDir home;
  ScopedEnv home_env("HOME", path_to_utf8(home.path()));
  {
    ScopedEnv profile("USERPROFILE", std::nullopt);
    EXPECT_EQ(default_output_root(), home.path() / "Documents" / "Varnholt");
  }
  {
    ScopedEnv profile("USERPROFILE", "");
    EXPECT_EQ(default_output_root(), fs::path("Documents") / "Varnholt");
  }
  {
    ScopedEnv profile("USERPROFILE", "/users/张三");
    EXPECT_EQ(default_output_root(), fs::path("/users") / path_from_utf8("张三") / "Documents" / "Varnholt");
  }
}

TEST(DefaultOutputRoot, IsWhereAStoreWithoutRootMakesItsFolder) {
  ScopedTimeZone zone("UTC0");
  TempDir profile;
  ScopedEnv env("USERPROFILE", path_to_utf8(profile.path()));
  platform::VirtualClock clock(START);
  BatchStore batch({"11111"}, clock);
  EXPECT_EQ(batch.batch_dir, profile.path() / "Documents" / "Varnholt" / "20240501_123456");
  EXPECT_TRUE(fs::is_regular_file(batch.csv_path));
}

}  // namespace
}  // namespace varnholt
