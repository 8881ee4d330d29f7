// Crash safety of a batch on disk, measured. A child process runs a simulated batch (every QQ delay zero,
// the store writing for real, recognition included) and is killed with SIGKILL at random moments. After
// every kill the CSV list and run_meta.json must parse, every result that the child had stored (reported
// through a pipe once `upsert` had returned) must be in the CSV list with all its fields, and the batch
// folder may hold nothing but the store's files and their temporary siblings.
//
// Usage: crash_safety [kills [numbers [seed]]]   (defaults: 50 kills, 200 numbers, a random seed)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch_files.hpp"
#include "sim_batch.hpp"
#include "test_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/worker.hpp"

namespace {

namespace fs = std::filesystem;
using namespace varnholt;
using Clock = std::chrono::steady_clock;

// Joins the fields of one result on a single line of the pipe. The protocol holds only while no
// field contains this character or a newline, since split() and reported_lines() cut at them.
constexpr char FIELD_SEPARATOR = '\x1f';

// The fourteen fields of a result in the CSV list's column order.
std::vector<std::string> csv_fields(const CaptureResult& r) {
  // The order matters beyond the pipe: check() compares this list with a CSV record field by field
  // and finds the record by the second field, the number. A new column has to be added here and in
  // the width of 14 that check() expects.
  return {std::to_string(r.index), r.qq, r.status, r.screenshot_file, r.screenshot_path, r.icon_details,
          r.icon_confidence_details, std::to_string(r.confirmed_icon_count), std::to_string(r.pending_icon_count),
          r.recognition_status, r.recognition_error, r.remark, r.error, r.checked_at};
}

void write_all(int fd, const std::string& line) {
  // Each line is far below PIPE_BUF, so it reaches the pipe whole or not at all.
  size_t done = 0;
  // write() may accept only part of the data, so the loop goes on from where it stopped. A failure
  // ends the child with a status of its own.
  while (done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n <= 0) _exit(3);
    done += static_cast<size_t>(n);
  }
}

// The child: one batch into `batch_dir`, reporting "ready" once the store stands and every result after
// its upsert returned.
[[noreturn]] void run_child(const fs::path& scratch, const fs::path& batch_dir, int count, int report_fd) {
  // Every way out of this function is _exit. The child is a forked copy of the parent, so it must
  // not return into start_child() and main(), nor run the destructors of the objects it shares a
  // copy of, such as main's temporary folder.
  try {
    testing::SimBatch batch(scratch, count);
    // Spelled out in full because plain Clock in this file is the steady clock used for measuring.
    platform::Clock& clock = platform::real_clock();
    auto store = std::make_shared<BatchStore>(batch.numbers, clock, std::nullopt, batch_dir);
    // Sent only after the constructor has returned. check() takes this line as the start of the
    // store's promises and asks nothing of a child killed before it.
    write_all(report_fd, "ready\n");
    auto recognizer = testing::SimBatch::recognizer();
    auto worker = std::make_shared<CaptureWorker>(
        batch.numbers, batch.positions, batch.automation(), store,
        [report_fd](WorkerEvent event) {
          // The pointer is null when the event carries another kind of payload; such events are
          // not reported.
          const auto* result = std::get_if<std::shared_ptr<const CaptureResult>>(&event.payload);
          if (event.kind != "result" || result == nullptr) return;
          std::string line;
          for (const std::string& field : csv_fields(**result)) {
            line += field + FIELD_SEPARATOR;
          }
          // The loop leaves a separator after the last field as well. Turning it into the line's
          // newline leaves 13 separators between 14 fields, so split() gives back exactly the 14.
          line.back() = '\n';
          write_all(report_fd, line);
        },
        clock, [recognizer] { return recognizer; });
    worker->run();
    write_all(report_fd, "done\n");
    _exit(0);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "crash_safety child: %s\n", error_text(error).c_str());
    _exit(2);
  }
}

struct Child {
  pid_t pid;
  int report_fd;
};

// Forks a child that writes to a new pipe and returns its process id with the reading end. The
// caller has to wait for the process and hand the descriptor to reported_lines(), which closes it.
Child start_child(const fs::path& scratch, const fs::path& batch_dir, int count) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    // Never returns, so everything below runs in the parent only.
    run_child(scratch, batch_dir, count, fds[1]);
  }
  // The parent must give up its own copy of the writing end. While it stayed open, read() in
  // reported_lines() would never see the end of the data and would block after the child's death.
  close(fds[1]);
  return {pid, fds[0]};
}

// Everything the child wrote, once it has ended.
std::vector<std::string> reported_lines(int fd) {
  std::string text;
  char buffer[65536];
  // What the child wrote before the kill stays in the pipe and can still be read. read() returns 0
  // once the data is used up and no writing end is open any more.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  std::vector<std::string> lines;
  // Only text that ends in a newline counts as a line; a piece cut off at the end is dropped.
  // "ready\nabc" gives just "ready".
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Keeps empty fields, and adds the text after the last separator as a field of its own, so n
// separators always give n + 1 fields.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end; (end = line.find(FIELD_SEPARATOR, start)) != std::string::npos; start = end + 1) {
    fields.push_back(line.substr(start, end - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Totals over all kills. A lost result is counted in results_lost and again in faults, because it
// is reported through fault(); main() subtracts one from the other when it prints.
struct Figures {
  int kills = 0;
  int before_ready = 0;
  int after_end = 0;
  int files_checked = 0;
  int results_reported = 0;
  int results_lost = 0;
  int faults = 0;
  std::map<std::string, int> states;
  std::map<std::string, int> temporaries;
};

// Notes the fault and lets the check go on, so one kill can add several. A single fault makes the
// whole program end with status 1.
void fault(Figures& figures, int kill, const std::string& what) {
  ++figures.faults;
  std::fprintf(stderr, "kill %d: %s\n", kill, what.c_str());
}

// The batch folder after kill number `kill`, against what the child had reported.
void check(const fs::path& batch_dir, const std::vector<std::string>& lines, int count, int kill, Figures& figures) {
  const bool ready = std::find(lines.begin(), lines.end(), "ready") != lines.end();
  if (!ready) {
    ++figures.before_ready;
    return;  // the store's constructor had not returned: nothing was promised yet
  }
  const fs::path csv_path = batch_dir / path_from_utf8("Varnholt清单.csv");
  const fs::path meta_path = batch_dir / "run_meta.json";

  std::map<std::string, std::vector<std::string>> rows;
  // If the list cannot be read, rows stays empty, and every result the child reported is then
  // counted as lost on top of this fault.
  try {
    std::vector<std::vector<std::string>> records = testing::read_csv(csv_path);
    ++figures.files_checked;
    if (records.empty() || records[0].size() != 14) fault(figures, kill, "CSV list without its header");
    // Starts at 1 to pass over the header.
    for (size_t i = 1; i < records.size(); ++i) {
      if (records[i].size() != 14) fault(figures, kill, "CSV record of " + std::to_string(records[i].size()) + " fields");
      // A record of the wrong width is still entered if it has a number at all, so its result
      // shows up below as changed rather than missing. Of two records with one number the later
      // one stays.
      if (records[i].size() > 1) rows[records[i][1]] = records[i];
    }
  } catch (const std::exception& error) {
    fault(figures, kill, std::string("CSV list unreadable: ") + error.what());
  }

  try {
    // Broken JSON, a missing key and a value of the wrong type all throw, so each of them ends in
    // the handler below as a fault.
    nlohmann::json meta = nlohmann::json::parse(testing::read_bytes(meta_path));
    ++figures.files_checked;
    const std::string state = meta.at("state").get<std::string>();
    ++figures.states[state];
    if (meta.at("number_count").get<int>() != count) fault(figures, kill, "status record with a wrong number count");
    // "completed" is allowed as well as "running", because a kill may come after the batch has
    // closed its record.
    if (state != "running" && state != "completed") fault(figures, kill, "status record in state " + state);
  } catch (const std::exception& error) {
    fault(figures, kill, std::string("run_meta.json unreadable: ") + error.what());
  }

  // Checked in one direction only. A row in the list that was never reported is no fault: the kill
  // may have fallen between the return of upsert and the write to the pipe.
  for (const std::string& line : lines) {
    if (line == "ready" || line == "done") continue;
    const std::vector<std::string> fields = split(line);
    ++figures.results_reported;
    auto row = rows.find(fields.at(1));
    // All 14 fields must match, so a row that exists with an older or partial content counts as
    // lost too.
    if (row == rows.end() || row->second != fields) {
      ++figures.results_lost;
      fault(figures, kill, "result of " + fields.at(1) + (row == rows.end() ? " missing" : " changed"));
    }
  }

  // The names are sorted into three groups: the store's files may be there, temporaries are
  // counted without being a fault since a kill can interrupt a write, and the two folders may hold
  // only regular .png files. Anything else is debris, including a folder that bears the name of a
  // file.
  const std::set<std::string> files = {"Varnholt清单.csv", "run_meta.json", "run.log", "Varnholt清单_含图片.xlsx"};
  const std::set<std::string> temporaries = {"Varnholt清单.tmp", "run_meta.tmp", "Varnholt清单_含图片.tmp.xlsx"};
  const std::set<std::string> folders = {"screenshots", "待确认图标"};
  for (const auto& entry : fs::directory_iterator(batch_dir)) {
    const std::string name = path_to_utf8(entry.path().filename());
    if (entry.is_directory() && folders.count(name) != 0) {
      for (const auto& inside : fs::directory_iterator(entry.path())) {
        if (!inside.is_regular_file() || inside.path().extension() != ".png") {
          fault(figures, kill, "debris " + name + "/" + path_to_utf8(inside.path().filename()));
        }
      }
    } else if (entry.is_regular_file() && temporaries.count(name) != 0) {
      ++figures.temporaries[name];
    } else if (!entry.is_regular_file() || files.count(name) == 0) {
      fault(figures, kill, "debris " + name);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number; with 0 kills only the uninterrupted batch is run.
  const int kills = argc > 1 ? std::atoi(argv[1]) : 50;
  const int count = argc > 2 ? std::atoi(argv[2]) : 200;
  // The seed is printed at the end, so the same series of kill moments can be drawn again by
  // passing it as the third argument. Where in the batch a moment falls still depends on the speed
  // of the run.
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : std::random_device{}();
  testing::TempDir temp;

  // One run to its end: how long a batch takes, and that it completes at all.
  const auto started = Clock::now();
  Child whole = start_child(temp.path(), temp / "whole", count);
  int status = 0;
  waitpid(whole.pid, &status, 0);
  // Measured from before the fork, so it includes the child's start-up. Kill moments are drawn
  // from this whole span and can therefore fall before the store stands.
  const double run_s = std::chrono::duration<double>(Clock::now() - started).count();
  std::vector<std::string> whole_lines = reported_lines(whole.report_fd);
  // The child must have sent "ready", one line for each number and "done", which makes 202 lines
  // for 200 numbers. Without a complete run the kills would prove nothing, so the program stops
  // here.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || whole_lines.empty() || whole_lines.back() != "done" ||
      whole_lines.size() != static_cast<size_t>(count) + 2) {
    std::fprintf(stderr, "crash_safety: the uninterrupted batch did not complete (status %d, %zu lines)\n", status,
                 whole_lines.size());
    return 1;
  }

  Figures figures;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> moment(0.0, run_s);
  for (int round = 1; round <= kills; ++round) {
    const fs::path batch_dir = temp / ("kill-" + std::to_string(round));
    Child child = start_child(temp.path(), batch_dir, count);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    // With WNOHANG the call returns at once: the child's id if it has already ended, which also
    // reaps it, or 0 while it still runs.
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
      ++figures.after_end;
    } else {
      kill(child.pid, SIGKILL);
      // Waiting for the death matters for what follows: the folder no longer changes while it is
      // checked, and the pipe's writing end is closed, so reading it comes to an end.
      waitpid(child.pid, &status, 0);
    }
    ++figures.kills;
    std::vector<std::string> lines = reported_lines(child.report_fd);
    // A missing folder is fine only if the child was killed before it could report "ready".
    if (fs::exists(batch_dir)) {
      check(batch_dir, lines, count, round, figures);
    } else if (std::find(lines.begin(), lines.end(), "ready") != lines.end()) {
      fault(figures, round, "batch folder gone");
    } else {
      ++figures.before_ready;
    }
    fs::remove_all(batch_dir);
  }

  std::string states;
  for (const auto& [state, seen] : figures.states) states += " " + state + "=" + std::to_string(seen);
  std::string temporaries;
  for (const auto& [name, seen] : figures.temporaries) temporaries += " " + name + "=" + std::to_string(seen);
  std::printf(
      "crash_safety: seed %u, %d numbers, an uninterrupted batch takes %.0f ms\n"
      "kills %d (before the store stood: %d, after the batch had ended: %d)\n"
      "files checked %d, results reported before a kill %d, results lost %d, other faults %d\n"
      "status records seen:%s\ntemporary siblings left:%s\n",
      seed, count, run_s * 1000, figures.kills, figures.before_ready, figures.after_end, figures.files_checked,
      figures.results_reported, figures.results_lost, figures.faults - figures.results_lost, states.c_str(),
      temporaries.empty() ? " none" : temporaries.c_str());
  return figures.faults == 0 ? 0 : 1;
}
