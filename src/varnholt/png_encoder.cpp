#include "varnholt/png_encoder.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>
#include <utility>
#include <vector>

namespace varnholt {

namespace {

// libpng's default limit for readers: a wider or higher image would be written but not read back.
constexpr int MAX_SIDE = 1'000'000;
// The fastest deflate settings with a horizontal filter: a screen copy is mostly runs of flat colour, which
// the sub filter turns into runs of zeros and run-length matching catches almost for free. Files come out
// within a few per cent of the best compression in a fraction of its time.
constexpr int COMPRESSION_LEVEL = Z_BEST_SPEED;
constexpr int COMPRESSION_STRATEGY = Z_RLE;
constexpr int ROW_FILTER = PNG_FILTER_SUB;

struct MemoryOutput {
  std::string bytes;
  bool out_of_memory = false;
};

// libpng reports errors by long jump: the callbacks end their own C++ work before they call png_error, and
// the function that sets the jump target calls libpng directly, so no destructor is ever jumped over.
void write_to_memory(png_structp png, png_bytep data, png_size_t count) {
  auto* output = static_cast<MemoryOutput*>(png_get_io_ptr(png));
  try {
    output->bytes.append(reinterpret_cast<const char*>(data), count);
  } catch (const std::bad_alloc&) {
    output->out_of_memory = true;
  }
  if (output->out_of_memory) png_error(png, "out of memory");
}

void flush_memory(png_structp) {}
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Owns libpng's write state.
class PngWriter {
 public:
  PngWriter() {
    _png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (_png) _info = png_create_info_struct(_png);
  }
  ~PngWriter() { png_destroy_write_struct(&_png, _info ? &_info : nullptr); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  bool is_ready() const { return _png && _info; }

  // Encodes the rows into `output`. False when libpng fails.
  bool write(png_bytepp rows, png_uint_32 width, png_uint_32 height, int color_type, bool bgr,
             MemoryOutput& output) {
    if (setjmp(png_jmpbuf(_png))) return false;
    png_set_write_fn(_png, &output, write_to_memory, flush_memory);
    png_set_filter(_png, PNG_FILTER_TYPE_BASE, ROW_FILTER);
    png_set_compression_level(_png, COMPRESSION_LEVEL);
    png_set_compression_strategy(_png, COMPRESSION_STRATEGY);
    png_set_IHDR(_png, _info, width, height, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(_png, _info);
    if (bgr) png_set_bgr(_png);
    png_write_image(_png, rows);
    png_write_end(_png, _info);
    return true;
  }

 private:
  png_structp _png = nullptr;
  png_infop _info = nullptr;
};

}  // namespace

std::optional<std::string> encode_png(const cv::Mat& image, ChannelOrder order) {
  if (image.empty() || image.dims != 2 || image.depth() != CV_8U) return std::nullopt;
  if (image.cols > MAX_SIDE || image.rows > MAX_SIDE) return std::nullopt;
  int color_type = 0;
  switch (image.channels()) {
    case 1: color_type = PNG_COLOR_TYPE_GRAY; break;
    case 3: color_type = PNG_COLOR_TYPE_RGB; break;
    case 4: color_type = PNG_COLOR_TYPE_RGB_ALPHA; break;
    default: return std::nullopt;
  }
  std::vector<png_bytep> rows(image.rows);
  // libpng only reads the rows; its interface takes them as non-const.
  for (int y = 0; y < image.rows; ++y) rows[y] = const_cast<png_bytep>(image.ptr<png_byte>(y));

  PngWriter writer;
  if (!writer.is_ready()) throw std::bad_alloc();
  MemoryOutput output;
  const bool bgr = order == ChannelOrder::bgr && image.channels() > 1;
  if (!writer.write(rows.data(), image.cols, image.rows, color_type, bgr, output)) {
    if (output.out_of_memory) throw std::bad_alloc();
    return std::nullopt;
  }
  return std::move(output.bytes);
}

}  // namespace varnholt
