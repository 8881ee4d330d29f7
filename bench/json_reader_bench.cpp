// Reading JSON of the shapes a damaged or hostile settings file or manifest can take: an array of empty
// objects and an object of many keys, at growing sizes. The time per byte stays the same as they grow.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "varnholt/json_reader.hpp"

namespace {

std::string empty_objects(std::size_t bytes) {
  std::string text = "[{}";
  while (text.size() + 4 <= bytes) text += ",{}";
  return text + "]";
}

std::string many_keys(std::size_t bytes) {
  std::string text = "{";
  for (int i = 0; text.size() + 16 <= bytes; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}";
}

template <std::string (*Make)(std::size_t)>
void BM_ParseJson(benchmark::State& state) {
  const std::string text = Make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    nlohmann::ordered_json value = varnholt::parse_json(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJson<empty_objects>)->Name("BM_ParseEmptyObjects")->RangeMultiplier(4)->Range(256 << 10, 16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson<many_keys>)->Name("BM_ParseManyKeys")->RangeMultiplier(4)->Range(128 << 10, 8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
