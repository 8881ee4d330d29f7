// Time of one card-sized resize to the canonical 734 x 534, as badge recognition does once per card.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "varnholt/image_resample.hpp"

namespace {

cv::Mat noise_image(int width, int height) {
  std::mt19937 random(1);
  cv::Mat image(height, width, CV_8UC3);
  for (std::size_t i = 0; i < image.total() * 3; ++i) image.data[i] = random() & 0xff;
  return image;
}

void BM_ResizeBilinearToCanonical(benchmark::State& state) {
  const cv::Mat card = noise_image(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    cv::Mat resized = varnholt::resize_bilinear(card, 734, 534);
    benchmark::DoNotOptimize(resized.data);
  }
}
BENCHMARK(BM_ResizeBilinearToCanonical)
    ->Args({752, 548})
    ->Args({760, 560})
    ->Args({700, 500})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
