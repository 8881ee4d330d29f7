// A batch on the simulated QQ client with every delay at zero, for the crash-safety program and the worker
// benchmark: numbers whose lookups give a person card (with one shipped badge), a group card, the find
// panel's no-result and a failure, in a fixed mix.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "varnholt/platform/sim/sim_platform.hpp"
#include "varnholt/platform/sim/sim_qq.hpp"
#include "varnholt/startup.hpp"

namespace varnholt::testing {

class SimBatch {
 public:
  // `count` numbers from "100000" on; number i is a person for i % 10 < 7, a group for 7, nothing found for
  // 8 and a failed lookup (QQ lists nothing) for 9. `scratch` receives the card image.
  SimBatch(const std::filesystem::path& scratch, int count);

  // A new deferred automation of the QQ main window, as the start-up preparation makes it.
  std::shared_ptr<DeferredAutomation> automation();
  // The shipped template library, loaded once per process.
  static std::shared_ptr<const RecognitionService> recognizer();

  platform::sim::SimPlatform sim;
  platform::sim::SimQQ qq{sim.desktop};
  std::vector<std::string> numbers;
  PositionMap positions;
};

}  // namespace varnholt::testing
