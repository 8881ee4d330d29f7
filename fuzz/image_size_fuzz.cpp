// The image-size header reader on any bytes, from a file and, for the PNG header, from memory: only
// UnidentifiedImageError and the OSError of opening may come out, the size is positive, and both PNG readings
// agree.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/image_size.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnholt;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path path = fuzz::scratch_dir() / "image";
  fuzz::write_bytes(path, bytes);
  std::optional<ImageSize> png = read_png_size(bytes);
  std::optional<ImageSize> from_file;
  try {
    from_file = read_image_size(path);
    if (from_file->width <= 0 || from_file->height <= 0) fuzz::fail("a size that is not positive");
  } catch (const UnidentifiedImageError&) {
  }
  if (png && png->width > 0 && png->height > 0 && png != from_file) fuzz::fail("the two PNG readings differ");
  return 0;
}
