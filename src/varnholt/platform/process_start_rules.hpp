// How the Windows process start goes on when CreateProcessW refuses a program: the decision needs no Windows,
// so Linux tests check it (Wine never asks for elevation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varnholt::platform::rules {

// ERROR_ELEVATION_REQUIRED: the program's manifest asks for administrator rights (the QQ installer's does).
constexpr std::uint32_t ELEVATION_REQUIRED = 740;

// A start through ShellExecuteExW, which asks the user's consent for such a program. UTF-8 texts; an empty
// folder leaves the working folder to the system, as it does for CreateProcessW.
struct ShellStart {
  std::string file;
  std::string folder;
  bool operator==(const ShellStart&) const = default;
};

// What follows a CreateProcessW that failed with `create_error` for `executable` in `working_dir`: the same
// program in the same folder through the shell when it needs elevation; nothing (the failure is the start's
// error) for every other code.
std::optional<ShellStart> shell_start_after(std::uint32_t create_error, const std::string& executable,
                                            const std::string& working_dir);

}  // namespace varnholt::platform::rules
