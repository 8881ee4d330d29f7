// The process environment as the system reads it: variables as UTF-8, the home folder, the running
// executable and the current folder. Each call reads afresh.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace varnholt::platform {

// The variable's value, empty when set to nothing, or no value when unset.
std::optional<std::string> get_env(const std::string& name);

// The user's home folder (USERPROFILE on Windows, HOME or the password database elsewhere).
std::filesystem::path home_dir();

// The running executable with links resolved.
std::filesystem::path executable_path();

std::filesystem::path current_dir();

}  // namespace varnholt::platform
