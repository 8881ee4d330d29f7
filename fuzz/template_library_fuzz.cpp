// The template library on any bytes: the input is manifest.json, then each template file in turn (f0.png,
// f1.png, ...), separated by a line holding only "#FILE#". Built on a thread with a small stack, as the
// start-up preparation builds it; only the errors that the constructor names may come out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/png_decoder.hpp"
#include "varnholt/template_repository.hpp"
#include "varnholt/recognition_error.hpp"

namespace {

constexpr std::string_view SEPARATOR = "\n#FILE#\n";

std::vector<std::string_view> split(std::string_view input) {
  std::vector<std::string_view> parts;
  for (std::size_t at; (at = input.find(SEPARATOR)) != std::string_view::npos;) {
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + SEPARATOR.size());
  }
  parts.push_back(input);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnholt;
  namespace fs = std::filesystem;
  const fs::path folder = varnholt::fuzz::scratch_dir() / "icon_templates";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<std::string_view> parts = split(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::write_bytes(folder / "manifest.json", parts[0]);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    fuzz::write_bytes(folder / ("f" + std::to_string(i - 1) + ".png"), fuzz::with_png_checksums(parts[i]));
  }
  fuzz::run_on_small_stack([&] {
    try {
      TemplateRepository library(folder);
      for (const Template& item : library.templates()) {
        if (item.image.type() != CV_8UC3 || item.image.empty()) fuzz::fail("a template that is no BGR image");
      }
      if (library.templates().empty()) fuzz::fail("an empty library loaded");
    } catch (const RecognitionError&) {
    } catch (const ValueError&) {  // UnicodeDecodeError and a threshold that is no number
    } catch (const TypeError&) {
    } catch (const DecompressionBombError&) {
    }
  });
  return 0;
}
