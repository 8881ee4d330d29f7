// A shell that opens nothing and remembers what it was asked to open. Test support only.
#pragma once

#include <exception>
#include <string>

#include "varnholt/paths.hpp"
#include "varnholt/platform/shell.hpp"

namespace varnholt::platform::sim {

class SimShell : public Shell {
 public:
  void open(const std::filesystem::path& target) override {
    if (fail_next) {
      std::exception_ptr error = fail_next;
      fail_next = nullptr;
      std::rethrow_exception(error);
    }
    log += (log.empty() ? "" : " ") + ("open(" + path_to_utf8(target) + ")");
  }

  std::string log;
  std::exception_ptr fail_next;  // thrown by the next open instead of recording it
};

}  // namespace varnholt::platform::sim
