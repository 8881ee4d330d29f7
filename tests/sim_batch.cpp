#include "sim_batch.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "test_support.hpp"
#include "varnholt/rgb_image_file.hpp"

namespace varnholt::testing {

namespace fs = std::filesystem;
using platform::sim::SimCard;
using platform::sim::SimFindPanel;
using platform::sim::SimResults;

namespace {

fs::path shipped_library() { return source_root() / "resources" / "icon_templates"; }

// A white card of the canonical size with the shipped yellow diamond in its badge row.
platform::RgbImage diamond_card(const fs::path& scratch) {
  platform::RgbImage card{734, 534, std::vector<std::uint8_t>(734 * 534 * 3, 255)};
  const platform::RgbImage diamond = load_rgb_image(shipped_library() / "yellow_diamond_01.png");
  for (int y = 0; y < diamond.height; ++y) {
    const auto row = diamond.pixels.begin() + std::ptrdiff_t{y} * diamond.width * 3;
    std::copy(row, row + diamond.width * 3, card.pixels.begin() + (std::ptrdiff_t{123 + y} * card.width + 413) * 3);
  }
  const fs::path file = scratch / "diamond_card.png";
  save_rgb_image(card, file);
  return load_rgb_image(file);
}

}  // namespace

SimBatch::SimBatch(const fs::path& scratch, int count) {
  sim.desktop.pauses = platform::sim::SimDesktop::Pauses::none();
  const platform::RgbImage card = diamond_card(scratch);
  auto no_result = std::make_shared<SimFindPanel>(SimFindPanel{.delay_s = 0, .results_delay_s = 0, .no_result = true});
  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(100000 + i);
    numbers.push_back(number);
    positions[number] = i + 1;
    const int kind = i % 10;
    if (kind < 7) {
      qq.results_for(number, SimResults{.rows = {{.text = "张三 " + number,
                                                  .buttons_delay_s = 0,
                                                  .card = SimCard{.delay_s = 0, .image = card}}},
                                        .delay_s = 0});
    } else if (kind == 7) {
      qq.results_for(number, SimResults{.rows = {{.text = "某某群 " + number,
                                                  .buttons_delay_s = 0,
                                                  .card = SimCard{.kind = "group", .delay_s = 0}}},
                                        .delay_s = 0});
    } else if (kind == 8) {
      qq.results_for(number, SimResults{.rows = {{.text = "到查找面板找 " + number, .find_panel = no_result}},
                                        .delay_s = 0});
    }
  }
}

std::shared_ptr<DeferredAutomation> SimBatch::automation() {
  return std::make_shared<DeferredAutomation>(AutomationType::qq(sim.platform()).create, qq.handle());
}

std::shared_ptr<const RecognitionService> SimBatch::recognizer() {
  static const auto service = std::make_shared<const RecognitionService>(TemplateRepository(shipped_library()));
  return service;
}

}  // namespace varnholt::testing
