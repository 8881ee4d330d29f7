// Shared test fixtures: a temporary folder removed afterwards, and scoped changes to an environment
// variable or the current folder that are undone when the scope ends.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varnholt/errors.hpp"

namespace varnholt::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with no value, unsets) one variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Points the platform's home folder at `home` for the scope (see home_variables in test_env.hpp).
class ScopedHome {
 public:
  explicit ScopedHome(const std::filesystem::path& home);
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::vector<std::unique_ptr<ScopedEnv>> _variables;
};

// Sets TZ for the scope and makes the C library reload it, on entry and again once TZ is restored.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<ScopedEnv> env_;
};

class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir);
  ~ScopedCurrentDir();
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path previous_;
};

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// "Kind: message" of what `call` throws, or "" when it returns.
template <typename Call>
std::string failure_of(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error_text(error);
  }
  return "";
}

// "Kind: message" of `error` and of each of its causes, joined by " <- ".
std::string chain_text(const std::exception& error);

// chain_text of what `call` throws, or "" when it returns.
template <typename Call>
std::string failure_chain_of(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return chain_text(error);
  }
  return "";
}

// The source tree's root (where resources/ lives).
std::filesystem::path source_root();

}  // namespace varnholt::testing
