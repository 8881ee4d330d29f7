// Reading a batch folder's files back the way their readers would: the CSV list record by record, the log
// entry by entry without its time stamps, and the workbook through Debian's openpyxl. Used by the worker,
// start-up and crash-safety tests.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace varnholt::testing {

// The records of a CSV list as written by the store: a byte-order mark, CR LF line ends, fields quoted only
// where needed. Throws std::runtime_error naming the fault for anything else (a torn or stray byte).
std::vector<std::vector<std::string>> read_csv(const std::filesystem::path& path);

// The messages of run.log in order, each without its leading time stamp and blank; an entry's further lines
// stay in its message, joined by "\n". Empty when the log does not exist. Throws std::runtime_error for a
// line that is neither an entry nor part of one.
std::vector<std::string> log_messages(const std::filesystem::path& path);

// What openpyxl reads from the workbook (tests/read_workbook.py run by /usr/bin/python3); `scratch` holds
// the reader's output files. Throws std::runtime_error when the reader fails.
nlohmann::json read_workbook(const std::filesystem::path& workbook, const std::filesystem::path& scratch);

}  // namespace varnholt::testing
