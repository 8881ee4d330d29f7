// Reading large number lists: a 1,000,000-line TXT list and a 200,000-record CSV list, their time and the
// peak memory of one load.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// A figure of /proc/self/status ("VmRSS", "VmHWM"), in MiB.
double status_mib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;  // in kB
  }
  return -1;
}

// Loads the list once in a child process and records what the load added to the memory the child started
// with ("load_MiB") and the child's peak ("peak_MiB"). The child gives back the memory its parent had freed
// and restarts its high-water mark, so the figures are one load's and not those of earlier iterations.
void count_peak_memory(benchmark::State& state, const fs::path& path) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    state.SkipWithError("no pipe to the measuring child");
    return;
  }
  pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the present VmRSS
    double figures[2] = {status_mib("VmRSS"), 0};
    try {
      benchmark::DoNotOptimize(varnholt::load_numbers(path));
    } catch (...) {
      _exit(1);
    }
    figures[1] = status_mib("VmHWM");
    bool written = write(pipe_ends[1], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
    _exit(written && figures[0] > 0 && figures[1] > 0 ? 0 : 1);
  }
  close(pipe_ends[1]);
  double figures[2] = {0, 0};
  bool read_all = child > 0 && read(pipe_ends[0], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
  close(pipe_ends[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  if (!read_all || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    state.SkipWithError("the measuring child failed");
    return;
  }
  state.counters["load_MiB"] = figures[1] - figures[0];
  state.counters["peak_MiB"] = figures[1];
}

void BM_LoadTxtMillionLines(benchmark::State& state) {
  const fs::path& path = txt_list().path();
  for (auto _ : state) benchmark::DoNotOptimize(varnholt::load_numbers(path));
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
  count_peak_memory(state, path);
}
BENCHMARK(BM_LoadTxtMillionLines)->Unit(benchmark::kMillisecond);

void BM_LoadCsv200kRecords(benchmark::State& state) {
  const fs::path& path = csv_list().path();
  for (auto _ : state) benchmark::DoNotOptimize(varnholt::load_numbers(path));
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
  count_peak_memory(state, path);
}
BENCHMARK(BM_LoadCsv200kRecords)->Unit(benchmark::kMillisecond);

}  // namespace
