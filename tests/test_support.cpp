#include "test_support.hpp"
#include "test_env.hpp"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace varnholt::testing {

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("varnholt-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable again before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* current = std::getenv(name_.c_str())) previous_ = current;
  if (value) {
    set_process_env(name_, *value);
  } else {
    set_process_env(name_, std::nullopt);
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    set_process_env(name_, *previous_);
  } else {
    set_process_env(name_, std::nullopt);
  }
}

ScopedHome::ScopedHome(const std::filesystem::path& home) {
  for (auto& [name, value] : home_variables(home)) _variables.push_back(std::make_unique<ScopedEnv>(name, value));
}

ScopedTimeZone::ScopedTimeZone(const std::string& zone) : env_(std::in_place, "TZ", zone) { tzset(); }

ScopedTimeZone::~ScopedTimeZone() {
  env_.reset();
  tzset();
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::string chain_text(const std::exception& error) {
  std::string text = error_text(error);
  try {
    std::rethrow_if_nested(error);
  } catch (const std::exception& cause) {
    text += " <- " + chain_text(cause);
  }
  return text;
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path source_root() { return VARNHOLT_SOURCE_ROOT; }

}  // namespace varnholt::testing
