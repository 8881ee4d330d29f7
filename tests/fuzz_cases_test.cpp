// Every input that once broke a reader of outside input (tests/fuzz_cases/<fuzz target>/), replayed through
// that reader as its fuzz target calls it: each gives its expected outcome, within a bound on the memory it
// takes and on its time, and without leaving a file descriptor open. Each replay runs in a child process, on a
// thread with a 1 MiB stack as a worker thread has, so a crash, a stack overflow or a runaway allocation fails
// only its case. A template library that loads also recognises a card, as a run's first card would be.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "recognition_fixtures.hpp"
#include "test_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/icon_recognition.hpp"
#include "varnholt/image_size.hpp"
#include "varnholt/input_loader.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/settings.hpp"

namespace varnholt {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::size_t REPLAY_STACK_BYTES = 1u << 20;

// "Kind: message" of the error and each of its causes, joined by " <- "; every `path` in it reads "@".
std::string chain_text(const std::exception& error, const std::string& path) {
  std::string text = testing::chain_text(error);
  for (size_t at; !path.empty() && (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "@");
  return text;
}

// The replays, one per fuzz target, each reading the case file the way that target feeds its reader.
std::string replay_card(const std::string& bytes, const TempDir& dir) {
  static const RecognitionService service = RecognitionService::from_default();
  testing::write_bytes(dir / "card.png", bytes);
  RecognitionResult result = service.recognise(dir / "card.png", "10001", dir / "pending");
  return result.status + " " + result.error;
}

std::string replay_settings(const std::string& bytes, const TempDir& dir) {
  testing::ScopedEnv local("LOCALAPPDATA", path_to_utf8(dir.path()));
  fs::create_directories(settings_path().parent_path());
  testing::write_bytes(settings_path(), bytes);
  return load_settings().dump();
}

// The PNG of a card with one shipped badge in its badge row. Made by the parent before the replays, so that
// no replay pays for making it. One badge is enough to show that a template is resized once and not per badge,
// and it keeps what the sanitizers hold of the freed memory of the matching within the bounds.
const std::string& one_badge_card() {
  static const std::string png = [] {
    cv::Mat card(534, 734, CV_8UC3, cv::Scalar(255, 255, 255));
    testing::paste(card, testing::shipped_template("yellow_diamond_01.png"), 413, 123);
    return testing::png_bytes(card);
  }();
  return png;
}

std::string replay_template_library(const std::string& bytes, const TempDir& dir) {
  const std::string separator = "\n#FILE#\n";
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = bytes.find(separator, from)) != std::string::npos; from = at + separator.size()) {
    parts.push_back(bytes.substr(from, at - from));
  }
  parts.push_back(bytes.substr(from));
  const fs::path folder = dir / "icon_templates";
  fs::create_directories(folder);
  testing::write_bytes(folder / "manifest.json", parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) testing::write_bytes(folder / ("f" + std::to_string(i - 1) + ".png"), parts[i]);
  TemplateRepository library(folder);
  const std::string loaded = std::to_string(library.templates().size()) + " templates";
  testing::write_bytes(dir / "card.png", one_badge_card());
  RecognitionResult result = RecognitionService(std::move(library)).recognise(dir / "card.png", "10001", dir / "pending");
  return loaded + "; " + result.status + " " + result.confidence_details();
}

// The first byte picks TXT (even) or CSV (odd); the rest is the list. (The fuzz target's other modes, which
// put empty lines first, are not used by a case.)
std::string replay_number_list(const std::string& bytes, const TempDir& dir) {
  const fs::path path = dir / (bytes.at(0) & 1 ? "list.csv" : "list.txt");
  testing::write_bytes(path, bytes.substr(1));
  ImportSummary summary = load_numbers(path);
  return std::to_string(summary.numbers.size()) + " numbers, " + std::to_string(summary.duplicate_count) +
         " repeated, " + std::to_string(summary.invalid_count) + " invalid";
}

struct Outcome {
  std::string text;  // what the reader returned or the error chain, or how the child died
  long peak_growth_kib = 0;
  int descriptors_left_open = 0;
  double seconds = 0;  // of the replay alone
};

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

int open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

struct Replay {
  const std::function<std::string()>* run;
  std::string text;
  double seconds;
};

void* run_replay(void* argument) {
  auto* replay = static_cast<Replay*>(argument);
  const auto start = std::chrono::steady_clock::now();
  try {
    replay->text = (*replay->run)();
  } catch (const std::exception& error) {
    replay->text = chain_text(error, "");
  }
  replay->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return nullptr;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// AddressSanitizer keeps freed memory in quarantine (256 MiB at most) and maps shadow memory beside each
// allocation: under it the bounds are looser by this much.
constexpr long SANITIZER_SLACK_MIB = ADDRESS_SANITIZER ? 320 : 0;
// The sanitizer build is also unoptimised and checks every access: its time bounds are this much looser.
constexpr double SANITIZER_SLOWDOWN = ADDRESS_SANITIZER ? 12 : 1;

// Runs `replay` in a child process on a small stack and reports what it gave and what it cost. Without
// AddressSanitizer (whose shadow memory needs the whole address space) the child's address space is capped
// a little above `peak_mib`, so a replay that runs away fails fast instead of taking the machine's memory.
Outcome in_child(const std::function<std::string()>& replay, long peak_mib) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {"no pipe"};
  pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    // Start the peak afresh: the child inherits its parent's resident pages.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long start_kib = status_kib("VmRSS:");
    if (!ADDRESS_SANITIZER) {
      const rlim_t cap = (static_cast<rlim_t>(status_kib("VmSize:")) + (peak_mib + 64) * 1024) * 1024;
      rlimit limit{cap, cap};
      setrlimit(RLIMIT_AS, &limit);
      // A thread's own allocation arena reserves 64 MiB of address space: under the cap the replay's thread
      // would be left without one and every allocation would crawl. It allocates from the main arena instead.
      mallopt(M_ARENA_MAX, 1);
    }
    const int descriptors = open_descriptors();
    Replay state{&replay, "", 0};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, REPLAY_STACK_BYTES);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, run_replay, &state) != 0) _exit(3);
    pthread_join(thread, nullptr);
    std::ostringstream report;
    report << status_kib("VmHWM:") - start_kib << " " << open_descriptors() - descriptors << " " << state.seconds
           << " " << state.text;
    const std::string text = report.str();
    if (write(pipe_ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(4);
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                : "exit " + std::to_string(WEXITSTATUS(status))};
  }
  Outcome outcome;
  std::istringstream in(received);
  in >> outcome.peak_growth_kib >> outcome.descriptors_left_open >> outcome.seconds;
  in.get();
  std::getline(in, outcome.text, '\0');
  return outcome;
}

struct Case {
  const char* target;
  const char* file;
  const char* outcome;  // "@" stands for the path of the file as the reader was given it
  long peak_mib;
  double seconds;  // in an optimised build
};

const Case CASES[] = {
    {"card_screenshot_fuzz", "card-jpeg-22644x31316.jpg",
     "RecognitionError: 无法读取截图：@ <- ValueError: cannot identify image file '@'", 16, 1},
    {"card_screenshot_fuzz", "card-jpeg-32768.jpg",
     "RecognitionError: 无法读取截图：@ <- ValueError: cannot identify image file '@'", 16, 1},
    {"card_screenshot_fuzz", "card-png-ztxt-length.png",
     "RecognitionError: 无法读取截图：@ <- ValueError: cannot identify image file '@'", 16, 1},
    {"card_screenshot_fuzz", "card-ppm-32768.ppm",
     "RecognitionError: 无法读取截图：@ <- ValueError: cannot identify image file '@'", 16, 1},
    {"card_screenshot_fuzz", "card-radiance.hdr",
     "RecognitionError: 无法读取截图：@ <- ValueError: cannot identify image file '@'", 16, 1},
    {"card_screenshot_fuzz", "card-png-20000x5000.png", "未识别 不支持的资料卡尺寸：20000x5000", 16, 1},
    {"card_screenshot_fuzz", "card-png-trailing-idat.png", "已完成 ", 16, 0.5},
    {"settings_fuzz", "settings-deep.json", "{}", 16, 1},
    {"settings_fuzz", "settings-empty-objects.json", "{}", 64, 0.5},
    {"settings_fuzz", "settings-many-keys.json", "{}", 64, 0.5},
    {"template_library_fuzz", "manifest-deep.bin",
     "RecognitionError: 无法读取图标模板清单：JSON nested deeper than 512 levels <- ValueError: JSON nested "
     "deeper than 512 levels",
     16, 1},
    {"template_library_fuzz", "manifest-empty-objects.bin", "RecognitionError: 图标模板库为空或全部损坏", 64, 0.5},
    {"template_library_fuzz", "manifest-many-keys.bin", "RecognitionError: 图标模板库为空或全部损坏", 64, 0.5},
    {"template_library_fuzz", "template-set-bmp-huge.bin", "RecognitionError: 图标模板库为空或全部损坏", 16, 1},
    {"template_library_fuzz", "template-set-jpeg-huge.bin", "RecognitionError: 图标模板库为空或全部损坏", 16, 1},
    {"template_library_fuzz", "template-set-png-huge.bin",
     "DecompressionBombError: Image size (16777216 pixels) exceeds limit of 4194304 pixels, could be "
     "decompression bomb DOS attack.",
     16, 1},
    {"template_library_fuzz", "template-set-png-wide.bin",
     "DecompressionBombError: Image size (16777216 pixels) exceeds limit of 4194304 pixels, could be "
     "decompression bomb DOS attack.",
     16, 1},
    {"template_library_fuzz", "template-set-png-listed-often.bin", "3000 templates; 待人工复核 A@17%", 64, 1},
    {"template_library_fuzz", "template-set-png-ztxt-length.bin", "RecognitionError: 图标模板库为空或全部损坏", 16, 1},
    {"template_library_fuzz", "template-set-png-ztxt-bomb.bin", "1 templates; 已完成 A@100%", 16, 1},
    {"number_list_fuzz", "list-empty-lines.bin", "0 numbers, 0 repeated, 0 invalid", 32, 1},
    {"number_list_fuzz", "list-no-number.bin", "0 numbers, 0 repeated, 2396745 invalid", 32, 1},
};

std::string replay(const std::string& target, const std::string& bytes, const TempDir& dir) {
  if (target == "card_screenshot_fuzz") return replay_card(bytes, dir);
  if (target == "settings_fuzz") return replay_settings(bytes, dir);
  if (target == "template_library_fuzz") return replay_template_library(bytes, dir);
  if (target == "number_list_fuzz") return replay_number_list(bytes, dir);
  return "no replay for " + target;
}

TEST(FuzzCases, EveryCaseGivesItsOutcomeWithinItsMemoryBound) {
  one_badge_card();
  for (const Case& c : CASES) {
    const fs::path file = testing::source_root() / "tests" / "fuzz_cases" / c.target / c.file;
    const std::string bytes = testing::read_bytes(file);
    TempDir dir;
    std::string path_seen = path_to_utf8(dir / "card.png");
    Outcome outcome = in_child([&] {
      try {
        return replay(c.target, bytes, dir);
      } catch (const std::exception& error) {
        return chain_text(error, path_seen);
      }
    }, c.peak_mib);
    EXPECT_EQ(outcome.text, c.outcome) << c.file;
    EXPECT_LE(outcome.peak_growth_kib, (c.peak_mib + SANITIZER_SLACK_MIB) * 1024) << c.file;
    EXPECT_EQ(outcome.descriptors_left_open, 0) << c.file;
    EXPECT_LE(outcome.seconds, c.seconds * SANITIZER_SLOWDOWN) << c.file;
  }
}

// Every file under tests/fuzz_cases/ has its line in CASES, so a case that is added is also replayed.
TEST(FuzzCases, EveryFileIsInTheTable) {
  for (const auto& entry : fs::recursive_directory_iterator(testing::source_root() / "tests" / "fuzz_cases")) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    const std::string target = path_to_utf8(entry.path().parent_path().filename());
    const std::string file = path_to_utf8(entry.path().filename());
    bool listed = std::any_of(std::begin(CASES), std::end(CASES),
                              [&](const Case& c) { return c.target == target && c.file == file; });
    EXPECT_TRUE(listed) << target << "/" << file;
  }
}

}  // namespace
}  // namespace varnholt
