// Reading large number lists: a 1,000,000-line TXT list and a 200,000-record CSV list.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "test_support.hpp"
#include "varnholt/input_loader.hpp"

namespace {

namespace fs = std::filesystem;

// A list file that lives as long as the benchmark program.
class ListFile {
 public:
  ListFile(const std::string& name, const std::string& bytes) : path_(folder_ / name) {
    varnholt::testing::write_bytes(path_, bytes);
  }
  const fs::path& path() const { return path_; }

 private:
  varnholt::testing::TempDir folder_;
  fs::path path_;
};

// Realistic lists: mostly distinct 8- to 11-digit numbers, some repeats, a header, blanks and junk.
std::string number(std::mt19937_64& random) {
  std::uniform_int_distribution<long long> value(10'000'000LL, 99'999'999'999LL);
  return std::to_string(value(random));
}

const ListFile& txt_list() {
  static const ListFile file = [] {
    std::mt19937_64 random(1);
    std::string text = "\xEF\xBB\xBFQQ号码\r\n";
    for (int line = 1; line < 1'000'000; ++line) {
      if (line % 100 == 0) {
        text += "  abc \r\n";
      } else if (line % 50 == 0) {
        text += "12345678\r\n";
      } else {
        text += number(random) + "\r\n";
      }
    }
    return ListFile("list.txt", text);
  }();
  return file;
}

const ListFile& csv_list() {
  static const ListFile file = [] {
    std::mt19937_64 random(2);
    std::string text = "\xEF\xBB\xBFQQ号,昵称,备注\r\n";
    for (int record = 1; record < 200'000; ++record) {
      text += number(random) + ",用户" + std::to_string(record) + ",\"备注, 第 " + std::to_string(record) + " 行\"\r\n";
    }
    return ListFile("list.csv", text);
  }();
  return file;
}

void BM_LoadTxtMillionLines(benchmark::State& state) {
  const fs::path& path = txt_list().path();
  for (auto _ : state) benchmark::DoNotOptimize(varnholt::load_numbers(path));
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_LoadTxtMillionLines)->Unit(benchmark::kMillisecond);

void BM_LoadCsv200kRecords(benchmark::State& state) {
  const fs::path& path = csv_list().path();
  for (auto _ : state) benchmark::DoNotOptimize(varnholt::load_numbers(path));
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_LoadCsv200kRecords)->Unit(benchmark::kMillisecond);

}  // namespace
