// The pixel size of an image file read from its header alone, the pixel data left undecoded. Used by the
// workbook export to scale each embedded screenshot, and by the PNG decoder to size an image before decoding.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "varnholt/errors.hpp"

namespace varnholt {

// A file that is no image of a known kind, or whose header is damaged.
class UnidentifiedImageError : public OSError {
 public:
  explicit UnidentifiedImageError(const std::string& message) : OSError("UnidentifiedImageError", message) {}
};

struct ImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;

  bool operator==(const ImageSize&) const = default;
};

// Width and height in pixels of a PNG, JPEG, GIF or BMP file. A PNG's chunks up to its first image data are
// checked against their checksums; the image data itself is not read. Throws the OSError of opening the file,
// or UnidentifiedImageError ("cannot identify image file '<path>'") for anything else, a size of zero included.
ImageSize read_image_size(const std::filesystem::path& path);

// The size that the header of the PNG in `bytes` declares: the signature, then every chunk up to the first
// image data, each checked against its CRC, the header's fields as png_header_size checks them. No value for
// bytes that do not start like that.
std::optional<ImageSize> read_png_size(std::string_view bytes);

// The size that the 13 bytes of a PNG header chunk declare, when every field holds what PNG defines: width
// and height 1 to 2^31 - 1, a colour type and a bit depth it allows, compression, filter and interlace
// methods it knows. No value otherwise: such a header is no image, whatever size it claims.
std::optional<ImageSize> png_header_size(std::string_view header);

}  // namespace varnholt
