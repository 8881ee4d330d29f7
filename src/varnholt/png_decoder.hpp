// The one decoder of image bytes: PNG only, through libpng with its memory bounded before any pixel is
// decoded. Card screenshots, template images and the tests' screen images go through it, so no other image
// format's code runs on bytes from outside.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <string_view>

#include "varnholt/errors.hpp"

namespace varnholt {

// A PNG whose header declares more pixels than its reader allows. An error kind of the image library's own:
// neither an OSError nor a ValueError, so readers that skip undecodable files let it through.
class DecompressionBombError : public Error {
 public:
  explicit DecompressionBombError(const std::string& message) : Error("DecompressionBombError", message) {}
};

// The message of a size refused before decoding: "Image size (N pixels) exceeds limit of M pixels, could be
// decompression bomb DOS attack."
std::string decompression_bomb_message(std::uint64_t pixels, std::uint64_t max_pixels);

// Decodes the PNG in `bytes` as 8-bit BGR (CV_8UC3): an alpha channel is dropped, grey and palette images
// become three channels, 16-bit samples keep their high byte; the pixels as stored (no orientation, no gamma).
// Returns an empty Mat for bytes that are no PNG (an empty buffer included) or that libpng cannot decode
// (damaged, a critical chunk's checksum wrong, truncated, an ancillary chunk over 1 MiB). Decoding ends with
// the last row: image data after it is not inflated, and the chunks after it are only checked as above.
// The header's fields are checked before its size (see png_header_size), as image libraries do: one that PNG
// does not allow gives an empty Mat, whatever size it claims. Throws DecompressionBombError when a sound
// header declares more than `max_pixels` pixels, of any width and height; nothing has been allocated then.
cv::Mat decode_png(std::string_view bytes, std::uint64_t max_pixels);

}  // namespace varnholt
