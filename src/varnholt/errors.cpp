#include "varnholt/errors.hpp"

#include <new>
#include <vector>

#include "varnholt/paths.hpp"
#include "varnholt/platform/os_error_text.hpp"

namespace varnholt {

Error::Error(std::string kind, const std::string& message)
    : std::runtime_error(message), _kind(std::move(kind)) {}

namespace {

// Compared as conditions, so Win32 codes map like errno values.
const char* os_error_kind(std::error_code code) {
  if (code == std::errc::no_such_file_or_directory) return "FileNotFoundError";
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) return "PermissionError";
  if (code == std::errc::file_exists) return "FileExistsError";
  if (code == std::errc::is_a_directory) return "IsADirectoryError";
  if (code == std::errc::not_a_directory) return "NotADirectoryError";
  if (code == std::errc::timed_out) return "TimeoutError";
  return "OSError";
}

// Kind and message of one exception, without its causes.
std::pair<std::string, std::string> describe(const std::exception& error) {
  if (auto* ours = dynamic_cast<const Error*>(&error)) return {ours->kind(), ours->what()};
  if (auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    OSError os = make_os_error(fs->code(), fs->path1());
    return {os.kind(), os.what()};
  }
  if (auto* sys = dynamic_cast<const std::system_error*>(&error)) {
    return {os_error_kind(sys->code()), sys->what()};
  }
  if (dynamic_cast<const std::bad_alloc*>(&error)) return {"MemoryError", ""};
  if (dynamic_cast<const std::invalid_argument*>(&error) || dynamic_cast<const std::out_of_range*>(&error)) {
    return {"ValueError", error.what()};
  }
  return {"RuntimeError", error.what()};
}

std::string join_kind(const std::pair<std::string, std::string>& kind_and_message) {
  return kind_and_message.first + ": " + kind_and_message.second;
}

// Collects the chain outermost first.
void collect(const std::exception_ptr& error, std::vector<std::string>& chain) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    chain.push_back(join_kind(describe(caught)));
    if (auto* nested = dynamic_cast<const std::nested_exception*>(&caught); nested && nested->nested_ptr()) {
      collect(nested->nested_ptr(), chain);
    }
  } catch (...) {
    chain.push_back("RuntimeError: unknown error");
  }
}

}  // namespace

OSError make_os_error(std::error_code code, const std::filesystem::path& path) {
  std::string message = platform::os_error_text(code);
  if (!path.empty()) message += ": '" + path_to_utf8(path) + "'";
  if (code == std::errc::no_such_file_or_directory) return FileNotFoundError(message);
  return OSError(os_error_kind(code), message);
}

void throw_os_error(std::error_code code, const std::filesystem::path& path) {
  OSError error = make_os_error(code, path);
  if (error.kind() == "FileNotFoundError") throw FileNotFoundError(error.what());
  throw error;
}

std::string error_text(const std::exception& error) { return join_kind(describe(error)); }

std::string error_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return error_text(caught);
  } catch (...) {
    return "RuntimeError: unknown error";
  }
}

std::string error_trace(const std::exception_ptr& error) {
  std::vector<std::string> chain;
  collect(error, chain);
  std::string trace;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!trace.empty()) trace += "\n\nThe above exception was the direct cause of the following exception:\n\n";
    trace += *it;
  }
  return trace;
}

}  // namespace varnholt
