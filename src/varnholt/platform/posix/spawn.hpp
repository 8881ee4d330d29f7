// Starting a child process without a shell, shared by the process starter and the shell opener. POSIX only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnholt::platform::posix {

// Starts `program` with `arguments` (argv[0] first) and the caller's environment and standard streams; in
// `working_dir` when given. A relative program path is taken from the caller's folder, also when the child
// starts in another. With `search_path` a program name without a slash is looked up on PATH. Returns
// the child's pid, which the caller reaps (or not); throws the OSError kind of the failure (a failed chdir or
// exec in the child included, as glibc reports it to the spawn).
long spawn_program(const std::string& program, const std::vector<std::string>& arguments,
                   const std::optional<std::filesystem::path>& working_dir, bool search_path);

}  // namespace varnholt::platform::posix
