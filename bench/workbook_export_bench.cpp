// The batch workbook with one 734 x 534 screenshot per row, against zipping the same screenshots with zip(1).
// Reports the export's peak resident memory (the kernel's high-water mark, reset before each export) and the
// resident memory just before it, which is mostly the shared libraries that the program loads.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <opencv2/imgproc.hpp>
#include <random>
#include <stdexcept>
#include <string>

#include "test_support.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/png_file.hpp"
#include "varnholt/workbook_export.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using varnholt::CaptureResult;
using varnholt::ResultMap;

constexpr int CARD_WIDTH = 734;
constexpr int CARD_HEIGHT = 534;

// A profile card's look: flat panels, a photo-like avatar and banner (noise compresses like a photo), rows
// of text, and the number drawn in, so no two files are alike (the writer stores identical images once).
cv::Mat card_image(int number, std::mt19937& random) {
  cv::Mat card(CARD_HEIGHT, CARD_WIDTH, CV_8UC3, cv::Scalar(250, 248, 245));
  cv::Mat banner = card(cv::Rect(0, 0, CARD_WIDTH, 150));
  cv::randu(banner, cv::Scalar(90, 120, 160), cv::Scalar(170, 200, 240));
  cv::GaussianBlur(banner, banner, cv::Size(5, 5), 0);
  cv::Mat avatar = card(cv::Rect(30, 100, 110, 110));
  cv::randu(avatar, cv::Scalar(0, 0, 0), cv::Scalar(255, 255, 255));
  std::uniform_int_distribution<int> width(60, 300);
  for (int line = 0; line < 9; ++line) {
    cv::putText(card, "QQ " + std::to_string(number) + " profile line " + std::to_string(line),
                cv::Point(170 + line % 2 * 20, 240 + line * 30), cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar(60, 60, 60),
                1, cv::LINE_AA);
    cv::rectangle(card, cv::Rect(460, 228 + line * 30, width(random), 14), cv::Scalar(200, 200, 200), cv::FILLED);
  }
  return card;
}

struct Batch {
  fs::path dir;
  std::vector<std::string> numbers;
  ResultMap results;
  double image_megabytes = 0;
};

const Batch& batch_of(int rows) {
  static varnholt::testing::TempDir root;
  static std::map<int, Batch> batches;
  auto found = batches.find(rows);
  if (found != batches.end()) return found->second;
  Batch& batch = batches[rows];
  batch.dir = root / std::to_string(rows);
  fs::create_directories(batch.dir / "screenshots");
  // The images are drawn in a child process, so the heap that drawing and encoding leave behind does not
  // count against the export's memory.
  const pid_t painter = fork();
  if (painter == 0) {
    std::mt19937 random(rows);
    for (int i = 0; i < rows; ++i) {
      const fs::path image = batch.dir / "screenshots" / (std::to_string(100000 + i) + ".png");
      try {
        varnholt::write_png_file(card_image(100000 + i, random), image);
      } catch (...) {
        _exit(1);
      }
    }
    _exit(0);
  }
  int status = 0;
  if (painter < 0 || waitpid(painter, &status, 0) != painter || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("cannot draw the screenshots");
  }
  std::uintmax_t bytes = 0;
  for (int i = 0; i < rows; ++i) {
    const std::string qq = std::to_string(100000 + i);
    const fs::path image = batch.dir / "screenshots" / (qq + ".png");
    bytes += fs::file_size(image);
    batch.numbers.push_back(qq);
    batch.results[qq] =
        std::make_shared<const CaptureResult>(CaptureResult{.index = i + 1,
                                                            .qq = qq,
                                                            .status = "个人资料已截图",
                                                            .screenshot_file = qq + ".png",
                                                            .screenshot_path = varnholt::path_to_utf8(image),
                                                            .checked_at = "2026-12-20T19:00:00+08:00",
                                                            .icon_details = "黄钻、超级会员",
                                                            .confirmed_icon_count = 2,
                                                            .recognition_status = "已完成"});
  }
  batch.image_megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
  return batch;
}

// The kernel keeps the process's peak resident size; writing 5 to clear_refs starts it afresh.
void reset_peak_memory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

double status_megabytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

void BM_WriteWorkbook(benchmark::State& state) {
  const Batch& batch = batch_of(static_cast<int>(state.range(0)));
  const fs::path workbook = batch.dir / "Varnholt清单_含图片.xlsx";
  double peak = 0;
  double before = 0;
  for (auto _ : state) {
    reset_peak_memory();
    before = std::max(before, status_megabytes("VmRSS"));
    varnholt::write_workbook(workbook, batch.numbers, batch.results);
    peak = std::max(peak, status_megabytes("VmHWM"));
  }
  state.counters["peak_rss_MB"] = peak;
  state.counters["rss_before_MB"] = before;
  state.counters["images_MB"] = batch.image_megabytes;
  state.counters["workbook_MB"] = static_cast<double>(fs::file_size(workbook)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WriteWorkbook)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The yardstick: zip(1) at its default level over the same screenshot folder, run as its own process.
void BM_ZipSameImages(benchmark::State& state) {
  const Batch& batch = batch_of(static_cast<int>(state.range(0)));
  const std::string archive = (batch.dir / "screenshots.zip").string();
  const std::string folder = (batch.dir / "screenshots").string();
  if (access("/usr/bin/zip", X_OK) != 0) {
    state.SkipWithError("/usr/bin/zip is not installed");
    return;
  }
  for (auto _ : state) {
    fs::remove(archive);
    std::vector<std::string> args = {"zip", "-q", "-r", archive, folder};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, "/usr/bin/zip", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("zip failed");
      return;
    }
  }
  state.counters["zip_MB"] = static_cast<double>(fs::file_size(archive)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ZipSameImages)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
