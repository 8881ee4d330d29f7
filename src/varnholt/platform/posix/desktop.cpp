// Linux has no Windows desktop, so no QQ client to drive: every operation says so instead of pretending.
#include "varnholt/platform/desktop.hpp"

namespace varnholt::platform {

namespace {

constexpr const char* NEEDS_WINDOWS =
    "QQ 自动化需要 Windows：当前系统没有 Windows 桌面（UI Automation 与 Win32 窗口），无法查找或操作 QQ 窗口";

class UnavailableDesktop : public Desktop {
 public:
  std::vector<std::shared_ptr<Element>> top_level_windows() override { throw DesktopError(NEEDS_WINDOWS); }
  std::shared_ptr<Element> element_from_handle(std::int64_t) override { throw DesktopError(NEEDS_WINDOWS); }
  bool exists(std::int64_t, double) override { throw DesktopError(NEEDS_WINDOWS); }
  std::vector<std::shared_ptr<Win32Window>> find_top_level_windows(const std::string&, const std::string&) override {
    throw DesktopError(NEEDS_WINDOWS);
  }
  void move_pointer(std::int64_t, std::int64_t) override { throw DesktopError(NEEDS_WINDOWS); }
  void post_close(std::int64_t) override { throw DesktopError(NEEDS_WINDOWS); }
};

}  // namespace

Desktop& default_desktop() {
  static UnavailableDesktop desktop;
  return desktop;
}

}  // namespace varnholt::platform
