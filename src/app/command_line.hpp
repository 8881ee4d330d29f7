// The command line of varnholt_app: --version, the hidden --smoke-test and -h/--help, long options
// shortened to any unique leading part. Used by the entry point; pure, so tests call it directly.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnholt::app {

struct ParsedOptions {
  bool version = false;
  bool smoke_test = false;

  bool operator==(const ParsedOptions&) const = default;
};

// What the command line asks for: options to run with, or texts to print and an exit status to end with
// (the help on standard output with 0; a usage error on standard error with 2).
struct CommandLine {
  std::optional<ParsedOptions> options;
  std::string standard_output;
  std::string standard_error;
  int exit_status = 0;
};

// Reads `arguments` (the program's own path first; its file name names the program in the usage line).
// Accepts no positional argument and no value attached to a flag. Throws nothing.
CommandLine parse_args(const std::vector<std::string>& arguments);

}  // namespace varnholt::app
