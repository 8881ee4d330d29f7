// Storing a result in a batch of 10,000 numbers: every upsert rewrites the whole CSV list.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "test_support.hpp"
#include "varnholt/file_io.hpp"
#include "varnholt/result_store.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int BATCH_SIZE = 10'000;

std::vector<std::string> batch_numbers() {
  std::vector<std::string> numbers;
  for (int i = 0; i < BATCH_SIZE; ++i) numbers.push_back(std::to_string(100'000'000 + i * 7));
  return numbers;
}

// A result of typical size: a captured person card with a few badges.
std::shared_ptr<const varnholt::CaptureResult> typical_result(std::int64_t index, const std::string& qq) {
  return std::make_shared<const varnholt::CaptureResult>(varnholt::CaptureResult{
      .index = index,
      .qq = qq,
      .status = "个人资料已截图",
      .screenshot_file = qq + ".png",
      .screenshot_path = "C:\\Users\\张三\\Documents\\Varnholt\\20240501_123456\\screenshots\\" + qq + ".png",
      .remark = "已通过搜索框打开资料卡",
      .checked_at = "2024-05-01T12:34:56+08:00",
      .icon_details = "黄钻；红钻；会员",
      .icon_confidence_details = "黄钻 0.97；红钻 0.95；会员 0.88",
      .confirmed_icon_count = 3,
      .pending_icon_count = 0,
      .recognition_status = "已完成",
  });
}

// Fills a store with a result for every number. Rewriting the list after each of them would write
// gigabytes (the cost grows with the square of the batch), so the temporary file's place is blocked by a
// folder meanwhile: each upsert still stores its result and builds the list, then fails at once.
void fill(varnholt::BatchStore& store, const std::vector<std::string>& numbers) {
  fs::path blocked = varnholt::tmp_sibling(store.csv_path);
  fs::create_directory(blocked);
  for (size_t i = 0; i < numbers.size(); ++i) {
    try {
      store.upsert(typical_result(static_cast<std::int64_t>(i + 1), numbers[i]));
    } catch (const std::exception&) {
    }
  }
  fs::remove(blocked);
}

// One upsert, that is one full rewrite of the list, in a store that holds a result for every number. The
// store is filled once (about a minute) and kept for every run the benchmark library makes.
void BM_UpsertAtTenThousandResults(benchmark::State& state) {
  static varnholt::testing::TempDir root;
  static const std::vector<std::string> numbers = batch_numbers();
  static const std::unique_ptr<varnholt::BatchStore> filled = [] {
    auto made = std::make_unique<varnholt::BatchStore>(numbers, varnholt::platform::real_clock(), root.path());
    fill(*made, numbers);
    return made;
  }();
  varnholt::BatchStore& store = *filled;
  size_t next = 0;
  for (auto _ : state) {
    store.upsert(typical_result(static_cast<std::int64_t>(next + 1), numbers[next]));
    next = (next + 1) % numbers.size();
  }
  state.counters["csv_bytes"] = static_cast<double>(fs::file_size(store.csv_path));
}
BENCHMARK(BM_UpsertAtTenThousandResults)->Unit(benchmark::kMillisecond);

}  // namespace
