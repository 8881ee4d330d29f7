#include "varnholt/platform/posix/spawn.hpp"

#include <spawn.h>
#include <sys/types.h>

#include <system_error>

#include "varnholt/errors.hpp"

extern char** environ;

namespace varnholt::platform::posix {

long spawn_program(const std::string& program, const std::vector<std::string>& arguments,
                   const std::optional<std::filesystem::path>& working_dir, bool search_path) {
  // The child changes its folder before it looks for the program, so a relative path would be looked up
  // from the new folder; it names the file in the caller's folder, where the caller found it.
  std::string path = program;
  if (working_dir && program.find('/') != std::string::npos && std::filesystem::path(program).is_relative()) {
    std::error_code code;
    path = std::filesystem::absolute(program, code).string();
    if (code) throw_os_error(code, program);
  }
  posix_spawn_file_actions_t actions;
  if (int code = posix_spawn_file_actions_init(&actions); code != 0) {
    throw_os_error(std::error_code(code, std::generic_category()), program);
  }
  int code = working_dir ? posix_spawn_file_actions_addchdir_np(&actions, working_dir->c_str()) : 0;
  pid_t pid = 0;
  if (code == 0) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    code = search_path ? posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ)
                       : posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) throw_os_error(std::error_code(code, std::generic_category()), program);
  return pid;
}

}  // namespace varnholt::platform::posix
