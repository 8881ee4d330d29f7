#include "command_line.hpp"

#include <array>
#include <string_view>

#include "varnholt/paths.hpp"

namespace varnholt::app {

namespace {

struct LongOption {
  std::string_view name;
  bool ParsedOptions::*flag;  // null for --help
};

constexpr std::array<LongOption, 3> LONG_OPTIONS = {{
    {"--help", nullptr},
    {"--version", &ParsedOptions::version},
    {"--smoke-test", &ParsedOptions::smoke_test},
}};

std::string program_name(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments.front().empty()) return "varnholt_app";
  return path_to_utf8(path_from_utf8(arguments.front()).filename());
}

CommandLine usage_error(const std::string& program, const std::string& message) {
  CommandLine line;
  line.standard_error = "usage: " + program + " [-h] [--version]\n" + program + ": error: " + message + "\n";
  line.exit_status = 2;
  return line;
}

CommandLine help(const std::string& program) {
  CommandLine line;
  line.standard_output = "usage: " + program +
                         " [-h] [--version]\n\nVarnholt\n\noptions:\n  -h, --help  show this help message and exit\n"
                         "  --version\n";
  return line;
}

}  // namespace

CommandLine parse_args(const std::vector<std::string>& arguments) {
  const std::string program = program_name(arguments);
  ParsedOptions options;
  std::vector<std::string> unrecognised;
  bool options_ended = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      unrecognised.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "-h") return help(program);
    if (argument.compare(0, 2, "--") != 0) {
      unrecognised.push_back(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    std::vector<const LongOption*> matches;
    for (const LongOption& option : LONG_OPTIONS) {
      if (option.name == name) {
        matches = {&option};
        break;
      }
      if (option.name.substr(0, name.size()) == name) matches.push_back(&option);
    }
    if (matches.size() > 1) {
      std::string names;
      for (const LongOption* match : matches) names += (names.empty() ? "" : ", ") + std::string(match->name);
      return usage_error(program, "ambiguous option: " + name + " could match " + names);
    }
    if (matches.empty()) {
      unrecognised.push_back(argument);
      continue;
    }
    const LongOption& option = *matches.front();
    if (equals != std::string::npos) {
      return usage_error(program, "argument " + std::string(option.name) + ": ignored explicit argument '" +
                                      argument.substr(equals + 1) + "'");
    }
    if (option.flag == nullptr) return help(program);
    options.*option.flag = true;
  }
  if (!unrecognised.empty()) {
    std::string words;
    for (const std::string& word : unrecognised) words += (words.empty() ? "" : " ") + word;
    return usage_error(program, "unrecognized arguments: " + words);
  }
  CommandLine line;
  line.options = options;
  return line;
}

}  // namespace varnholt::app
