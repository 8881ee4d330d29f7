// RecognitionError: the kind of every failure that badge recognition reports in its own words (no template
// folder, an unreadable or unsupported manifest, an empty library, an unreadable screenshot). Where it is made
// from a lower-level failure, that failure is nested inside it as the cause.
#pragma once

#include <exception>
#include <string>

#include "varnholt/errors.hpp"

namespace varnholt {

class RecognitionError : public RuntimeError {
 public:
  explicit RecognitionError(const std::string& message) : RuntimeError("RecognitionError", message) {}
};

// Throws `cause` wrapped as the cause of a RecognitionError with `message`, for a cause that was not thrown.
template <typename Cause>
[[noreturn]] void fail_with_cause(const std::string& message, const Cause& cause) {
  try {
    throw cause;
  } catch (...) {
    std::throw_with_nested(RecognitionError(message));
  }
}

}  // namespace varnholt
