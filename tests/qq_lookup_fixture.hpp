// The scene that the number-lookup tests share: a simulated QQ client on its own virtual clock, with the
// layer's click and key pauses left out so that logged times show the lookup's own waits alone.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_support.hpp"
#include "varnholt/platform/sim/sim_qq.hpp"
#include "varnholt/qq_automation.hpp"

namespace varnholt::testing {

// What the log holds once the lookup has focused the main window and typed 12345 on its first try.
inline constexpr const char* TYPED = "focus(main) click(search) clear(search) type(search,12345)";

// A screen copy of one colour, so that a test can tell which window ended in the file.
inline platform::RgbImage solid(int width, int height, std::uint8_t red) {
  platform::RgbImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {red, 20, 30});
  return image;
}

inline std::shared_ptr<platform::sim::SimFindPanel> panel(platform::sim::SimFindPanel shown) {
  return std::make_shared<platform::sim::SimFindPanel>(std::move(shown));
}

// One QQ main window of process 4242 at `main_rect` on a desktop of its own.
struct QQScene {
  explicit QQScene(platform::Rect main_rect = {100, 100, 400, 800}) : qq(sim, 4242, main_rect) {
    sim.pauses = platform::sim::SimDesktop::Pauses::none();
  }

  // One lookup by a fresh automation bound to the main window.
  CaptureOutcome lookup(const std::filesystem::path& shot, const std::string& number = "12345") {
    QQAutomation automation(sim, clock, qq.handle());
    return automation.query_and_capture(number, shot);
  }

  // "Kind: message" of the lookup's failure, or "" when it gave an outcome.
  std::string failed_lookup(const std::filesystem::path& shot, const std::string& number = "12345") {
    return failure_of([&] { lookup(shot, number); });
  }

  platform::VirtualClock clock;
  platform::sim::SimDesktop sim{clock};
  platform::sim::SimQQ qq;
};

class QQLookup : public ::testing::Test {
 protected:
  CaptureOutcome lookup(const std::string& number = "12345") { return scene.lookup(shot, number); }
  std::string failed_lookup(const std::string& number = "12345") { return scene.failed_lookup(shot, number); }

  void rows(std::vector<platform::sim::SimRow> rows, double delay_s = 1.0) {
    qq.results_for("12345", platform::sim::SimResults{.rows = std::move(rows), .delay_s = delay_s});
  }

  QQScene scene;
  platform::VirtualClock& clock = scene.clock;
  platform::sim::SimDesktop& sim = scene.sim;
  platform::sim::SimQQ& qq = scene.qq;
  TempDir temp;
  std::filesystem::path shot = temp / "screenshots" / "12345.png";
};

}  // namespace varnholt::testing
