/*
 * Checks how exceptions turn into the text shown for them. Error codes are first mapped to an
 * error kind, error_text then renders the outermost exception as "Kind: message", and error_trace
 * adds the nested causes before it. Exceptions are handed over as exception_ptr, made directly or
 * caught by a small helper, and error_text also takes an exception by reference.
 */
#include "varnholt/errors.hpp"

#include <gtest/gtest.h>

namespace varnholt {
namespace {

// The kind is handed to the base class as a string, so a new error type has to pass its own name
// to be reported under it.
class DemoKindError : public RuntimeError {
 public:
  explicit DemoKindError(const std::string& message) : RuntimeError("DemoKindError", message) {}
};

// The returned pointer keeps the exception alive after the catch block, nested cause included. It
// is null when the callable returns normally.
std::exception_ptr capture(auto&& thrower) {
  try {
    thrower();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(ErrorText, NamesTheKindOfAnyException) {
  struct Case {
    std::exception_ptr error;
    std::string text;
  };
  // Standard exceptions get kinds too. bad_alloc is reported with an empty message rather than its
  // own what() text, and a thrown int, which carries no message, gets a fixed one.
  for (const Case& c : std::initializer_list<Case>{
           {std::make_exception_ptr(FileNotFoundError("找不到 QQ.exe：C:\\QQ.exe")),
            "FileNotFoundError: 找不到 QQ.exe：C:\\QQ.exe"},
           {std::make_exception_ptr(ValueError("bad")), "ValueError: bad"},
           {std::make_exception_ptr(DemoKindError("未找到可打开的个人资料结果")),
            "DemoKindError: 未找到可打开的个人资料结果"},
           {std::make_exception_ptr(std::runtime_error("plain")), "RuntimeError: plain"},
           {std::make_exception_ptr(std::bad_alloc()), "MemoryError: "},
           {std::make_exception_ptr(42), "RuntimeError: unknown error"},
       }) {
    EXPECT_EQ(error_text(c.error), c.text);
  }
}

TEST(ErrorText, MapsOsErrorCodesToKinds) {
  EXPECT_EQ(make_os_error(std::make_error_code(std::errc::no_such_file_or_directory), "/x/a.txt").kind(),
            "FileNotFoundError");
  EXPECT_EQ(make_os_error(std::make_error_code(std::errc::permission_denied), "/x").kind(), "PermissionError");
  // A code without a kind of its own stays a plain OSError, whose message carries the number, the
  // system's wording and the quoted path.
  OSError other = make_os_error(std::make_error_code(std::errc::no_space_on_device), "/x/b");
  EXPECT_EQ(other.kind(), "OSError");
  EXPECT_EQ(other.message(), "[Errno 28] No space left on device: '/x/b'");
  EXPECT_THROW(throw_os_error(std::make_error_code(std::errc::no_such_file_or_directory), "/x"), FileNotFoundError);
  // The code and first path held by the filesystem_error are used, so the text matches that of a
  // direct OS error instead of repeating its what().
  auto fs_error = std::filesystem::filesystem_error("rename", "/a", std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(error_text(fs_error), "PermissionError: [Errno 13] Permission denied: '/a'");
}

TEST(ErrorTrace, ListsCausesInnermostFirst) {
  auto error = capture([] {
    try {
      throw OSError("disk gone");
    } catch (...) {
      // throw_with_nested picks up the exception being handled, so it has to run inside the catch
      // block for the cause to be recorded.
      std::throw_with_nested(DemoKindError("无法读取截图：a.png"));
    }
  });
  EXPECT_EQ(error_text(error), "DemoKindError: 无法读取截图：a.png");
  EXPECT_EQ(error_trace(error),
            "OSError: disk gone\n\nThe above exception was the direct cause of the following exception:\n\n"
            "DemoKindError: 无法读取截图：a.png");
  // Without a cause the trace is the plain error text, with no joining sentence.
  EXPECT_EQ(error_trace(std::make_exception_ptr(ValueError("x"))), "ValueError: x");
}

}  // namespace
}  // namespace varnholt
