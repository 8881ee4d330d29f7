#include "varnholt/png_decoder.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <optional>
#include <vector>

#include "varnholt/image_size.hpp"

namespace varnholt {

namespace {

// Far above any chunk our own files carry (a few text chunks at most); a larger one is damage or an attack.
// It bounds the compressed text libpng inflates, too.
constexpr png_alloc_size_t MAX_CHUNK_BYTES = 1u << 20;
// Ancillary chunks kept in memory at once (texts, palettes, unknown ones); libpng skips the rest.
constexpr png_uint_32 MAX_CACHED_CHUNKS = 16;

std::uint32_t big_endian32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// libpng allocates what a chunk's length field claims before it reads the chunk (a 2 GB text chunk in a
// 2 KB file), and its own limit does not cover every kind of chunk. So every chunk up to the end chunk must
// lie within the bytes, and all but the image data must stay under MAX_CHUNK_BYTES, before libpng starts.
// The decoder stops reading at the last row, before libpng would check the last chunks, so the checksum of
// every critical chunk (the header, palette, image data and end) is checked here, as libpng checks them.
bool chunks_fit(const unsigned char* data, std::size_t size) {
  std::size_t at = 8;
  while (size - at >= 12) {
    const std::uint32_t length = big_endian32(data + at);
    if (length > size - at - 12) return false;
    const unsigned char* type = data + at + 4;
    if (std::memcmp(type, "IDAT", 4) != 0 && length > MAX_CHUNK_BYTES) return false;
    const bool critical = (type[0] & 0x20) == 0;
    if (critical && crc32(crc32(0, nullptr, 0), type, 4 + length) != big_endian32(type + 4 + length)) return false;
    if (std::memcmp(type, "IEND", 4) == 0) return true;
    at += 12 + std::size_t{length};
  }
  return false;
}

// The size that the header chunk declares, when the first chunk is a header whose fields PNG allows.
std::optional<std::uint64_t> declared_pixels(const unsigned char* data, std::size_t size) {
  if (size < 8 + 8 + 13 || big_endian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return std::nullopt;
  std::optional<ImageSize> declared = png_header_size(std::string_view(reinterpret_cast<const char*>(data + 16), 13));
  if (!declared) return std::nullopt;
  return static_cast<std::uint64_t>(declared->width) * static_cast<std::uint64_t>(declared->height);
}

struct MemoryInput {
  const unsigned char* data;
  std::size_t size;
  std::size_t offset;
  png_infop reading_rows_of = nullptr;  // set while the rows are read
  bool rows_complete = false;           // set when reading stopped after the last row
};

// True once libpng has delivered the image's last row (of the last pass for an interlaced image).
bool has_read_every_row(png_structp png, png_infop info) {
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) return png_get_current_pass_number(png) >= 7;
  return png_get_current_row_number(png) >= png_get_image_height(png, info);
}

// libpng reports errors by long jump: these callbacks hold no object that needs destroying, and every
// function that sets the jump target calls libpng directly, so no C++ destructor is ever jumped over.
// After the last row libpng would inflate the rest of the image data to its end, however much it holds, only
// to warn of it: any read past the last row ends the decoding there, and successfully.
void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (input->reading_rows_of && has_read_every_row(png, input->reading_rows_of)) {
    input->rows_complete = true;
    png_error(png, "every row read");
  }
  if (count > input->size - input->offset) png_error(png, "read past the end of the data");
  std::memcpy(out, input->data + input->offset, count);
  input->offset += count;
}

void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Owns libpng's read state.
class PngReader {
 public:
  PngReader() {
    _png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (_png) _info = png_create_info_struct(_png);
  }
  ~PngReader() { png_destroy_read_struct(&_png, _info ? &_info : nullptr, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool is_ready() const { return _png && _info; }

  // Reads every chunk up to the image data. False when libpng fails.
  bool read_header(MemoryInput& input) {
    if (setjmp(png_jmpbuf(_png))) return false;
    png_set_read_fn(_png, &input, read_from_memory);
    png_set_chunk_malloc_max(_png, MAX_CHUNK_BYTES);
    png_set_chunk_cache_max(_png, MAX_CACHED_CHUNKS);
    // The caller's pixel limit is the one bound on the size: libpng's own (a million columns or rows) would
    // turn a size the limit refuses into an undecodable file, and one it allows into a refusal.
    png_set_user_limits(_png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(_png, _info);
    return true;
  }

  png_uint_32 width() const { return png_get_image_width(_png, _info); }
  png_uint_32 height() const { return png_get_image_height(_png, _info); }

  // Decodes into `rows` (one pointer per row of width x 3 bytes), as OpenCV's own PNG reader does for a
  // colour image. False when libpng fails before the last row; what follows the last row is not read.
  bool read_bgr_rows(MemoryInput& input, png_bytepp rows) {
    if (setjmp(png_jmpbuf(_png))) return input.rows_complete;
    const png_byte color_type = png_get_color_type(_png, _info);
    const png_byte bit_depth = png_get_bit_depth(_png, _info);
    if (bit_depth > 8) png_set_strip_16(_png);
    png_set_strip_alpha(_png);
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(_png);
    if ((color_type & PNG_COLOR_MASK_COLOR) == 0 && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(_png);
    if (color_type & PNG_COLOR_MASK_COLOR) {
      png_set_bgr(_png);
    } else {
      png_set_gray_to_rgb(_png);
    }
    png_set_interlace_handling(_png);
    png_read_update_info(_png, _info);
    if (png_get_rowbytes(_png, _info) != static_cast<png_size_t>(width()) * 3) png_error(_png, "unexpected row layout");
    input.reading_rows_of = _info;
    png_read_image(_png, rows);
    return true;
  }

 private:
  png_structp _png = nullptr;
  png_infop _info = nullptr;
};

}  // namespace

std::string decompression_bomb_message(std::uint64_t pixels, std::uint64_t max_pixels) {
  return "Image size (" + std::to_string(pixels) + " pixels) exceeds limit of " + std::to_string(max_pixels) +
         " pixels, could be decompression bomb DOS attack.";
}

cv::Mat decode_png(std::string_view bytes, std::uint64_t max_pixels) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 8 || png_sig_cmp(data, 0, 8) != 0 || !chunks_fit(data, bytes.size())) return {};
  // The header's fields first, then its size, as image libraries read a header: a damaged header is no image,
  // however large it claims to be, so a library skips it like any other undecodable file.
  std::optional<std::uint64_t> declared = declared_pixels(data, bytes.size());
  if (!declared) return {};
  if (*declared > max_pixels) throw DecompressionBombError(decompression_bomb_message(*declared, max_pixels));
  PngReader reader;
  if (!reader.is_ready()) throw std::bad_alloc();
  MemoryInput input{data, bytes.size(), 0};
  if (!reader.read_header(input)) return {};

  cv::Mat image(static_cast<int>(reader.height()), static_cast<int>(reader.width()), CV_8UC3);
  std::vector<png_bytep> rows(image.rows);
  for (int y = 0; y < image.rows; ++y) rows[y] = image.ptr<png_byte>(y);
  if (!reader.read_bgr_rows(input, rows.data())) return {};
  return image;
}

}  // namespace varnholt
