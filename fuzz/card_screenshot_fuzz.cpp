// Card recognition on any screenshot bytes (PNG checksums repaired so that mutations reach the pixels),
// against the shipped template library. Only RecognitionError, and the OSError of writing a crop, may come out,
// and no call may leave a file descriptor open.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/icon_recognition.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnholt;
  static const RecognitionService service = RecognitionService::from_default();
  const std::filesystem::path card = fuzz::scratch_dir() / "card.png";
  fuzz::write_bytes(card, fuzz::with_png_checksums(std::string_view(reinterpret_cast<const char*>(data), size)));
  const int descriptors = fuzz::open_descriptor_count();
  try {
    RecognitionResult result = service.recognise(card, "10001", fuzz::scratch_dir() / "pending");
    result.icon_details();
    result.confidence_details();
  } catch (const RecognitionError&) {
  } catch (const OSError&) {
  }
  if (fuzz::open_descriptor_count() != descriptors) fuzz::fail("a file descriptor was left open");
  return 0;
}
