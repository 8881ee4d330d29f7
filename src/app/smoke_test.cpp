#include "smoke_test.hpp"

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "varnholt/errors.hpp"
#include "varnholt/gui.hpp"
#include "varnholt/icon_recognition.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/result_store.hpp"
#include "varnholt/rgb_image_file.hpp"
#include "varnholt/template_repository.hpp"

namespace varnholt::app {

namespace {

const std::string SAMPLE_QQ = "52716049";
constexpr int CARD_WIDTH = 734;
constexpr int CARD_HEIGHT = 534;
constexpr int BADGE_LEFT = 413;
constexpr int BADGE_TOP = 123;
constexpr const char* BADGE_TEMPLATE = "yellow_diamond_01.png";
const std::vector<std::string> EXPECTED_NAMES = {"黄钻"};

std::filesystem::path make_unique_folder(const std::filesystem::path& root) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = root / ("varnholt-smoke-" + std::to_string(random()));
    std::error_code code;
    if (std::filesystem::create_directory(candidate, code)) return candidate;
    if (code) throw_os_error(code, candidate);
  }
  throw RuntimeError("cannot create a temporary folder in " + path_to_utf8(root));
}

// White card with the template pasted unscaled at the badge position (clipped at the card's edges).
platform::RgbImage synthetic_card(const platform::RgbImage& badge) {
  platform::RgbImage card{CARD_WIDTH, CARD_HEIGHT,
                          std::vector<std::uint8_t>(static_cast<std::size_t>(CARD_WIDTH) * CARD_HEIGHT * 3, 255)};
  const int rows = std::min(badge.height, CARD_HEIGHT - BADGE_TOP);
  const int columns = std::min(badge.width, CARD_WIDTH - BADGE_LEFT);
  for (int y = 0; y < rows; ++y) {
    const auto* from = &badge.pixels[static_cast<std::size_t>(y) * badge.width * 3];
    auto* to = &card.pixels[(static_cast<std::size_t>(BADGE_TOP + y) * CARD_WIDTH + BADGE_LEFT) * 3];
    std::copy(from, from + static_cast<std::size_t>(columns) * 3, to);
  }
  return card;
}

void run_steps(platform::Platform platform, const std::filesystem::path& folder,
               const std::vector<std::filesystem::path>& roots) {
  BatchStore store({SAMPLE_QQ}, platform.clock, folder);
  const std::filesystem::path screenshot = store.screenshot_path(SAMPLE_QQ);
  std::optional<std::filesystem::path> templates = find_template_folder(roots);
  if (!templates) throw RuntimeError("Icon template smoke test failed: template folder not found");
  save_rgb_image(synthetic_card(load_rgb_image(*templates / BADGE_TEMPLATE)), screenshot);

  // The library just searched is the default one when `roots` are the program's own.
  RecognitionService service{TemplateRepository(*templates)};
  RecognitionResult recognition = service.recognise(screenshot, SAMPLE_QQ, store.pending_icon_dir);
  if (recognition.confirmed_names() != EXPECTED_NAMES) throw RuntimeError("Icon recognition smoke test failed");

  auto result = std::make_shared<CaptureResult>(
      CaptureResult{1, SAMPLE_QQ, PERSON_CAPTURED, path_to_utf8(screenshot.filename()), path_to_utf8(screenshot)});
  result->icon_details = recognition.icon_details();
  result->icon_confidence_details = recognition.confidence_details();
  result->confirmed_icon_count = recognition.confirmed_count();
  result->pending_icon_count = recognition.pending_count();
  result->recognition_status = recognition.status;
  result->recognition_error = recognition.error;
  store.upsert(result);

  if (!is_existing_file(store.export_xlsx())) throw RuntimeError("XLSX smoke test failed");
}

}  // namespace

void run_smoke_test(platform::Platform platform, const std::filesystem::path& temp_root,
                    const std::vector<std::filesystem::path>& roots) {
  {
    CaptureApp app(platform);
    app.withdraw();
    app.update_idletasks();
    app.destroy();
  }
  const std::filesystem::path folder = make_unique_folder(temp_root);
  try {
    run_steps(platform, folder, roots);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    throw;
  }
  std::error_code code;
  std::filesystem::remove_all(folder, code);
  if (code) throw_os_error(code, folder);
}

}  // namespace varnholt::app
