#include "batch_files.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

#include "test_support.hpp"

namespace varnholt::testing {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> read_csv(const fs::path& path) {
  const std::string text = read_bytes(path);
  const std::string bom = "\xEF\xBB\xBF";
  if (text.rfind(bom, 0) != 0) throw std::runtime_error("CSV list without its byte-order mark");
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  size_t i = bom.size();
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        i += 2;
      } else if (c == '"') {
        quoted = false;
        ++i;
      } else {
        field += c;
        ++i;
      }
    } else if (c == '"' && field.empty()) {
      quoted = true;
      ++i;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      ++i;
    } else if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') throw std::runtime_error("CR without LF in the CSV list");
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
      i += 2;
    } else if (c == '\n' || c == '"') {
      throw std::runtime_error("stray character in an unquoted CSV field");
    } else {
      field += c;
      ++i;
    }
  }
  if (quoted || !field.empty() || !record.empty()) throw std::runtime_error("CSV list ends inside a record");
  return records;
}

std::vector<std::string> log_messages(const fs::path& path) {
  std::vector<std::string> messages;
  if (!fs::exists(path)) return messages;
  static const std::regex STAMP(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d )");
  const std::string text = read_bytes(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) throw std::runtime_error("log line without CR LF");
    const std::string line = text.substr(start, end - start);
    std::smatch stamp;
    if (std::regex_search(line, stamp, STAMP)) {
      messages.push_back(line.substr(stamp.length()));
    } else if (!messages.empty()) {
      messages.back() += "\n" + line;
    } else {
      throw std::runtime_error("log begins without a time stamp");
    }
    start = end + 2;
  }
  return messages;
}

nlohmann::json read_workbook(const fs::path& workbook, const fs::path& scratch) {
  const fs::path out = scratch / "reader.out";
  const fs::path err = scratch / "reader.err";
  const std::string script = (source_root() / "tests" / "read_workbook.py").string();
  const std::string target = workbook.string();
  pid_t child = fork();
  if (child == 0) {
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execl("/usr/bin/python3", "python3", script.c_str(), target.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code != 0) {
    std::string message = fs::exists(err) ? read_bytes(err) : "";
    if (code == 127) message = "cannot run /usr/bin/python3 (Debian's python3 with python3-openpyxl)";
    throw std::runtime_error("the workbook reader failed with status " + std::to_string(code) + ": " + message);
  }
  return nlohmann::json::parse(read_bytes(out));
}

}  // namespace varnholt::testing
