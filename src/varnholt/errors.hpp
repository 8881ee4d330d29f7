// The system's error kinds: every failure is an exception that carries a kind name shown to the user
// ("Kind: message"), the message and, where it came from below, the cause (as a nested exception).
#pragma once

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace varnholt {

// Base of all kinds. what() is the message alone; kind() is the name that error_text puts before it.
class Error : public std::runtime_error {
 public:
  Error(std::string kind, const std::string& message);
  const std::string& kind() const noexcept { return _kind; }
  std::string message() const { return what(); }

 private:
  std::string _kind;
};

// File-system and OS failures. Subkinds follow the errno (PermissionError, IsADirectoryError, ...).
class OSError : public Error {
 public:
  explicit OSError(const std::string& message) : Error("OSError", message) {}

 protected:
  OSError(std::string kind, const std::string& message) : Error(std::move(kind), message) {}
  friend OSError make_os_error(std::error_code, const std::filesystem::path&);
};

class FileNotFoundError : public OSError {
 public:
  explicit FileNotFoundError(const std::string& message) : OSError("FileNotFoundError", message) {}
};

class ValueError : public Error {
 public:
  explicit ValueError(const std::string& message) : Error("ValueError", message) {}

 protected:
  ValueError(std::string kind, const std::string& message) : Error(std::move(kind), message) {}
};

class UnicodeDecodeError : public ValueError {
 public:
  explicit UnicodeDecodeError(const std::string& message) : ValueError("UnicodeDecodeError", message) {}
};

class TypeError : public Error {
 public:
  explicit TypeError(const std::string& message) : Error("TypeError", message) {}
};

// Base of the system's own run-time kinds (QQAutomationError, RecognitionError).
class RuntimeError : public Error {
 public:
  explicit RuntimeError(const std::string& message) : Error("RuntimeError", message) {}

 protected:
  RuntimeError(std::string kind, const std::string& message) : Error(std::move(kind), message) {}
};

// The OSError for an OS error code about `path`, kind named after the errno class (FileNotFoundError,
// PermissionError, ...); the message reads "[Errno N] text: 'path'" ("[WinError N] text: 'path'" for a
// Windows error code, see platform/os_error_text.hpp). Returned as OSError: throw through
// throw_os_error, which throws a missing entry as FileNotFoundError so callers can catch it by type.
OSError make_os_error(std::error_code code, const std::filesystem::path& path);
[[noreturn]] void throw_os_error(std::error_code code, const std::filesystem::path& path);

// "Kind: message" for any exception: ours by kind, standard ones by their nearest kind, unknown ones too.
std::string error_text(const std::exception_ptr& error);
std::string error_text(const std::exception& error);

// The trace of a fatal log entry: the chain of causes, innermost first, each as its error text, joined by
// the sentence that says the next one was caused by it; lines are separated by "\n".
std::string error_trace(const std::exception_ptr& error);

}  // namespace varnholt
