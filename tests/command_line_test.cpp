// The command line of varnholt_app, read in-process: flags, abbreviations, help and usage errors.
#include "command_line.hpp"

#include <gtest/gtest.h>

namespace varnholt::app {
namespace {

// Leaves out --smoke-test, which the parser accepts all the same; the help text below leaves it
// out too.
constexpr const char* USAGE = "usage: varnholt_app [-h] [--version]\n";
constexpr const char* HELP =
    "usage: varnholt_app [-h] [--version]\n\nVarnholt\n\noptions:\n  -h, --help  show this help message and exit\n"
    "  --version\n";

// "options v=1 s=0", or "exit 2 | out | err".
std::string outcome(std::vector<std::string> arguments) {
  // Position 0 holds the program path, as in argv, and is not read as an argument: the empty case
  // below would otherwise end in a usage error.
  arguments.insert(arguments.begin(), "/opt/varnholt/varnholt_app");
  CommandLine line = parse_args(arguments);
  if (line.options) {
    // The flags print as 0 or 1.
    return "options v=" + std::to_string(line.options->version) + " s=" + std::to_string(line.options->smoke_test);
  }
  return "exit " + std::to_string(line.exit_status) + " | " + line.standard_output + " | " + line.standard_error;
}

TEST(ParseArgs, ReadsFlagsAndUniqueAbbreviations) {
  // A prefix is enough when it fits one long option, so "--v" means --version and "--s" means
  // --smoke-test. A lone "--" only ends the options and sets nothing.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "options v=0 s=0"},
      {{"--version"}, "options v=1 s=0"},
      {{"--v"}, "options v=1 s=0"},
      {{"--vers"}, "options v=1 s=0"},
      {{"--smoke-test"}, "options v=0 s=1"},
      {{"--s"}, "options v=0 s=1"},
      {{"--smoke"}, "options v=0 s=1"},
      {{"--smoke-test", "--version"}, "options v=1 s=1"},
      {{
           "--",
       },
       "options v=0 s=0"},
  };
  for (const auto& [arguments, expected] : cases) EXPECT_EQ(outcome(arguments), expected) << arguments.size();
}

TEST(ParseArgs, HelpListsTheVisibleOptionsOnly) {
  for (const char* help : {"-h", "--help", "--h", "--he"}) {
    // The help goes to standard output with status 0, and the text after the last bar is empty
    // because nothing goes to standard error.
    EXPECT_EQ(outcome({help}), std::string("exit 0 | ") + HELP + " | ") << help;
  }
  // Help wins even when a valid flag comes before it.
  EXPECT_EQ(outcome({"--version", "-h"}), std::string("exit 0 | ") + HELP + " | ");
}

TEST(ParseArgs, AnythingElseIsAUsageErrorWithStatusTwo) {
  // Unknown arguments are gathered into one message, as in "a -x", while the valid --version
  // beside them is left out of it. After "--" even --version counts as a plain argument, and "-v"
  // with its single dash abbreviates nothing. The two adjacent literals in the last case join to
  // "---".
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bad"}, "unrecognized arguments: --bad"},
      {{"input.txt"}, "unrecognized arguments: input.txt"},
      {{"--version", "a", "-x"}, "unrecognized arguments: a -x"},
      {{"-v"}, "unrecognized arguments: -v"},
      {{"--", "--version"}, "unrecognized arguments: --version"},
      {{"--version=1"}, "argument --version: ignored explicit argument '1'"},
      {{"--smoke-test=yes"}, "argument --smoke-test: ignored explicit argument 'yes'"},
      {{"--"
        "-"},
       "unrecognized arguments: ---"},
  };
  for (const auto& [arguments, message] : cases) {
    // Nothing stands between the two bars: a usage error leaves standard output empty.
    EXPECT_EQ(outcome(arguments), std::string("exit 2 |  | ") + USAGE + "varnholt_app: error: " + message + "\n")
        << message;
  }
}

}  // namespace
}  // namespace varnholt::app
