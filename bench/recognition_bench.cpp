// Badge recognition speed: a whole 734 x 534 card with twelve badges against the shipped library (file read
// and PNG decode included), and the badge row search and the matching of one badge on their own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <random>
#include <optional>
#include <stdexcept>
#include <string>

#include "test_support.hpp"
#include "varnholt/file_io.hpp"
#include "varnholt/icon_recognition.hpp"
#include "varnholt/png_decoder.hpp"
#include "varnholt/png_encoder.hpp"
#include "varnholt/png_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace varnholt;

constexpr int BADGES = 12;
constexpr int FIRST_BADGE_X = 406;
constexpr int BADGE_PITCH = 23;

const TemplateRepository& shipped() {
  static const TemplateRepository repository(*find_template_folder());
  return repository;
}

// Twelve shipped badges side by side on a white card, BGR.
cv::Mat twelve_badge_card() {
  const std::vector<Template>& templates = shipped().templates();
  cv::Mat card(CANONICAL_HEIGHT, CANONICAL_WIDTH, CV_8UC3, cv::Scalar(255, 255, 255));
  for (int i = 0; i < BADGES; ++i) {
    const cv::Mat& image = templates[static_cast<size_t>(i) % templates.size()].image;
    image.copyTo(card(cv::Rect(FIRST_BADGE_X + BADGE_PITCH * i, ICON_TOP, image.cols, image.rows)));
  }
  return card;
}

void BM_RecogniseCard(benchmark::State& state) {
  varnholt::testing::TempDir scratch;
  write_png_file(twelve_badge_card(), scratch.path() / "card.png");
  RecognitionService service(shipped());
  RecognitionResult result;
  for (auto _ : state) {
    result = service.recognise(scratch.path() / "card.png", "10001", scratch.path() / "pending");
    benchmark::DoNotOptimize(result);
  }
  if (result.matches.size() != BADGES || result.status != CARD_DONE) throw std::logic_error("card not recognised");
}
BENCHMARK(BM_RecogniseCard)->Unit(benchmark::kMillisecond);

void BM_DecodeCardPng(benchmark::State& state) {
  const std::string png = encode_png(twelve_badge_card(), ChannelOrder::bgr).value();
  for (auto _ : state) {
    cv::Mat image = decode_png(png, std::uint64_t{1} << 26);
    benchmark::DoNotOptimize(image.data);
  }
}
BENCHMARK(BM_DecodeCardPng)->Unit(benchmark::kMillisecond);

// Every captured card and unconfirmed badge is encoded once; the size shows what the fast settings cost on disk.
void BM_EncodeCardPng(benchmark::State& state) {
  const cv::Mat card = twelve_badge_card();
  std::size_t size = 0;
  for (auto _ : state) {
    std::optional<std::string> png = encode_png(card, ChannelOrder::bgr);
    size = png->size();
    benchmark::DoNotOptimize(png->data());
  }
  state.counters["png_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodeCardPng)->Unit(benchmark::kMillisecond);

void BM_DetectIconCenters(benchmark::State& state) {
  cv::Mat rgb;
  cv::cvtColor(twelve_badge_card(), rgb, cv::COLOR_BGR2RGB);
  for (auto _ : state) {
    std::vector<int> centers = detect_icon_centers(rgb);
    benchmark::DoNotOptimize(centers.data());
  }
}
BENCHMARK(BM_DetectIconCenters)->Unit(benchmark::kMicrosecond);

void BM_MatchPatch(benchmark::State& state) {
  cv::Mat card = twelve_badge_card();
  cv::Mat patch = card(cv::Range(ICON_TOP, ICON_BOTTOM), cv::Range(FIRST_BADGE_X, FIRST_BADGE_X + 21));
  for (auto _ : state) {
    IconMatch match = match_patch(shipped(), patch, 1);
    benchmark::DoNotOptimize(match);
  }
  state.counters["templates"] = static_cast<double>(shipped().templates().size());
}
BENCHMARK(BM_MatchPatch)->Unit(benchmark::kMicrosecond);

// One badge against the templates prepared once, as the recognition service matches every badge of a run.
void BM_MatchPatchPrepared(benchmark::State& state) {
  cv::Mat card = twelve_badge_card();
  cv::Mat patch = card(cv::Range(ICON_TOP, ICON_BOTTOM), cv::Range(FIRST_BADGE_X, FIRST_BADGE_X + 21));
  const PreparedTemplates prepared(shipped().templates());
  for (auto _ : state) {
    IconMatch match = match_patch(prepared, thresholds_of(shipped()), patch, 1);
    benchmark::DoNotOptimize(match);
  }
}
BENCHMARK(BM_MatchPatchPrepared)->Unit(benchmark::kMicrosecond);

// The twelve-badge card against a library that lists one large template image 3,000 times.
void BM_RecogniseCardManyTemplates(benchmark::State& state) {
  varnholt::testing::TempDir scratch;
  write_png_file(twelve_badge_card(), scratch.path() / "card.png");
  const fs::path folder = scratch.path() / "icon_templates";
  fs::create_directories(folder);
  cv::Mat large;
  cv::resize(shipped().templates()[0].image, large, cv::Size(1024, 1024), 0, 0, cv::INTER_NEAREST);
  write_png_file(large, folder / "large.png");
  std::string manifest = R"({"schema_version": 1, "icons": [{"id": "a", "name": "A", "templates": ["large.png")";
  for (int i = 1; i < 3000; ++i) manifest += R"(, "large.png")";
  write_file(folder / "manifest.json", manifest + "]}]}");
  RecognitionService service{TemplateRepository(folder)};
  for (auto _ : state) {
    RecognitionResult result = service.recognise(scratch.path() / "card.png", "10001", scratch.path() / "pending");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_RecogniseCardManyTemplates)->Unit(benchmark::kMillisecond);

}  // namespace
