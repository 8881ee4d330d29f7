/*
 * Implements the platform helpers for POSIX: variables go through setenv and unsetenv, Python runs
 * in a forked child, and the remaining helpers give fixed answers or format text.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "test_env.hpp"
#include "varnholt/paths.hpp"

namespace varnholt::testing {

void set_process_env(const std::string& name, const std::optional<std::string>& value) {
  // An empty text still sets the variable; only a missing value removes it.
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

bool has_windows_desktop() { return false; }

bool runs_linux_tools() { return true; }

int run_python(const std::filesystem::path& script, const std::vector<std::filesystem::path>& arguments,
               const std::filesystem::path& out, const std::filesystem::path& err) {
  // argv[0] is the full path: a bare name is looked up on PATH, and a virtual environment or pyenv found
  // first there would lend Python its own prefix and modules.
  std::vector<std::string> words = {"/usr/bin/python3", script.string()};
  for (const auto& argument : arguments) words.push_back(argument.string());
  // Pointers are taken once all words are in place, because growing the vector could move the
  // strings.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execv("/usr/bin/python3", argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output inherited
    // from the test program.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::pair<std::string, std::string>> home_variables(const std::filesystem::path& home) {
  return {{"HOME", path_to_utf8(home)}};
}

std::string folder_open_error(const std::filesystem::path& folder) {
  return "IsADirectoryError: [Errno 21] Is a directory: '" + path_to_utf8(folder) + "'";
}

bool try_create_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  // This overload reports failure by throwing filesystem_error.
  std::filesystem::create_symlink(target, link);
  return true;
}

bool tk_names_fallback_fonts() { return true; }

}  // namespace varnholt::testing
