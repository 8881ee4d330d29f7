#include "varnholt/png_decoder.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <random>
#include <tuple>

#include "recognition_fixtures.hpp"
#include "test_support.hpp"

namespace varnholt {
namespace {

void append_to_string(png_structp png, png_bytep data, png_size_t count) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), count);
}

// A PNG of the given kind written by libpng itself, with pseudo-random samples (and a palette, a
// transparency entry where the kind takes one), so that every layout a PNG may have can be compared.
struct Kind {
  int color_type;
  int bit_depth;
  bool interlaced;
  bool transparency;
  const char* label;
};

// One pixel as a colour reader shows it without alpha: grey spread to all three channels, samples under
// 8 bits scaled up to 0-255, 16-bit samples by their high byte, palette indices looked up; any transparency
// ignored. `row` is the row as written to the file, before filtering.
cv::Vec3b reader_colour(const Kind& kind, const png_byte* row, int x, const png_color* palette) {
  const int channels = kind.color_type == PNG_COLOR_TYPE_GRAY || kind.color_type == PNG_COLOR_TYPE_PALETTE ? 1
                       : kind.color_type == PNG_COLOR_TYPE_GRAY_ALPHA                                    ? 2
                       : kind.color_type == PNG_COLOR_TYPE_RGB                                           ? 3
                                                                                                          : 4;
  auto sample = [&](int channel) -> int {
    const int bits = kind.bit_depth;
    if (bits == 16) return row[(x * channels + channel) * 2];
    if (bits == 8) return row[x * channels + channel];
    const int at = x * bits;
    return row[at / 8] >> (8 - bits - at % 8) & ((1 << bits) - 1);
  };
  if (kind.color_type == PNG_COLOR_TYPE_PALETTE) {
    const png_color& entry = palette[sample(0)];
    return {entry.blue, entry.green, entry.red};
  }
  if (channels <= 2) {
    const int grey = kind.bit_depth < 8 ? sample(0) * 255 / ((1 << kind.bit_depth) - 1) : sample(0);
    return {png_byte(grey), png_byte(grey), png_byte(grey)};
  }
  return {png_byte(sample(2)), png_byte(sample(1)), png_byte(sample(0))};
}

std::string make_png(const Kind& kind, int width, int height, cv::Mat* expected = nullptr) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, append_to_string, nullptr);
  png_set_IHDR(png, info, width, height, kind.bit_depth, kind.color_type,
               kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::mt19937 random(width * 31 + kind.color_type * 7 + kind.bit_depth);
  png_color palette[256];
  for (png_color& entry : palette) entry = {png_byte(random()), png_byte(random()), png_byte(random())};
  png_byte alphas[4] = {0, 80, 160, 255};
  png_color_16 grey_key{};
  grey_key.gray = 1;
  if (kind.color_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, palette, 1 << kind.bit_depth);
    if (kind.transparency) png_set_tRNS(png, info, alphas, 4, nullptr);
  } else if (kind.transparency) {
    png_set_tRNS(png, info, nullptr, 0, &grey_key);
  }
  png_write_info(png, info);
  const int channels = png_get_channels(png, info);
  const std::size_t row_bytes = (static_cast<std::size_t>(width) * channels * kind.bit_depth + 7) / 8;
  std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(row_bytes));
  std::vector<png_bytep> pointers;
  for (auto& row : rows) {
    for (png_byte& byte : row) byte = png_byte(random());
    pointers.push_back(row.data());
  }
  if (kind.color_type == PNG_COLOR_TYPE_PALETTE && kind.bit_depth == 8) {
    for (auto& row : rows) {
      for (png_byte& byte : row) byte %= 4;  // indices within the palette written
    }
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (expected) {
    expected->create(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) expected->at<cv::Vec3b>(y, x) = reader_colour(kind, rows[y].data(), x, palette);
    }
  }
  return out;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(PngDecoder, DecodesEveryLayoutAsColourWithoutAlpha) {
  for (const Kind& kind : {
           Kind{PNG_COLOR_TYPE_RGB, 8, false, false, "RGB 8"},
           Kind{PNG_COLOR_TYPE_RGB, 16, false, false, "RGB 16"},
           Kind{PNG_COLOR_TYPE_RGB, 8, true, false, "RGB 8 interlaced"},
           Kind{PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, "RGBA 8"},
           Kind{PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false, "RGBA 16 interlaced"},
           Kind{PNG_COLOR_TYPE_GRAY, 1, false, false, "grey 1"},
           Kind{PNG_COLOR_TYPE_GRAY, 2, false, false, "grey 2"},
           Kind{PNG_COLOR_TYPE_GRAY, 4, true, false, "grey 4 interlaced"},
           Kind{PNG_COLOR_TYPE_GRAY, 8, false, true, "grey 8 with a transparent grey"},
           Kind{PNG_COLOR_TYPE_GRAY, 16, false, false, "grey 16"},
           Kind{PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, "grey and alpha 8"},
           Kind{PNG_COLOR_TYPE_PALETTE, 1, false, false, "palette 1"},
           Kind{PNG_COLOR_TYPE_PALETTE, 4, false, true, "palette 4 with transparency"},
           Kind{PNG_COLOR_TYPE_PALETTE, 8, true, true, "palette 8 interlaced with transparency"},
       }) {
    cv::Mat expected;
    const std::string bytes = make_png(kind, 23, 17, &expected);
    ASSERT_FALSE(bytes.empty()) << kind.label;
    cv::Mat decoded = decode_png(bytes, 1000);
    EXPECT_EQ(decoded.type(), CV_8UC3) << kind.label;
    EXPECT_TRUE(same_pixels(decoded, expected)) << kind.label;
  }
}

// `png` with the height in its header replaced and the header's checksum made anew.
std::string with_height(const std::string& png, std::uint32_t height) {
  std::string header = png.substr(16, 13);
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>(height >> (24 - 8 * i) & 0xFF);
  return png.substr(0, 8) + testing::png_chunk("IHDR", header) + png.substr(33);
}

// Noise of 300 x 300 does not compress, so its image data outgrows what libpng reads at once and the decoder
// meets the image data chunk after chunk, in every pass of an interlaced image: the whole image comes out, or
// none of it when the data ends before the rows the header declares (every checksum sound).
TEST(PngDecoder, ImageDataLargerThanOneReadDecodesWholeOrNotAtAll) {
  for (const Kind& kind : {
           Kind{PNG_COLOR_TYPE_RGB, 8, false, false, "RGB 8"},
           Kind{PNG_COLOR_TYPE_RGB, 8, true, false, "RGB 8 interlaced"},
       }) {
    cv::Mat expected;
    const std::string bytes = make_png(kind, 300, 300, &expected);
    ASSERT_GT(bytes.size(), 250'000u) << kind.label;
    EXPECT_TRUE(same_pixels(decode_png(bytes, 1u << 20), expected)) << kind.label;
    EXPECT_TRUE(decode_png(with_height(bytes, 600), 1u << 20).empty()) << kind.label << ", twice the rows";
  }
}

TEST(PngDecoder, GivesNoImageForWhatIsNoDecodablePng) {
  const std::string png = testing::png_bytes(testing::solid(30, 20, {1, 2, 3}));
  const size_t after_header = 8 + 25;
  const std::string huge_text_chunk =
      png.substr(0, after_header) + testing::png_chunk("tEXt", "k" + std::string(1, '\0') + std::string(1100000, 'v')) +
      png.substr(after_header);
  std::string bad_data = png;
  bad_data[png.find("IDAT") + 6] ^= 0x5A;
  // The start of a baseline JPEG: its JFIF segment and frame header.
  const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                         "\xFF\xC0\x00\x0B\x08\x00\x14\x00\x1E\x01\x01\x11\x00\xFF\xD9",
                         35);
  for (const auto& [bytes, label] : std::vector<std::pair<std::string, const char*>>{
           {"", "empty"},
           {"\x89PNG\r\n\x1a", "signature cut short"},
           {jpeg, "a JPEG"},
           {png.substr(0, png.size() - 20), "truncated image data"},
           {png.substr(0, png.size() - 12), "no end chunk"},
           {bad_data, "damaged image data"},
           {huge_text_chunk, "an ancillary chunk over 1 MiB"},
       }) {
    EXPECT_TRUE(decode_png(bytes, 1000).empty()) << "case: " << label;
  }
  EXPECT_TRUE(same_pixels(decode_png(png, 600), testing::solid(30, 20, {1, 2, 3})));
}

TEST(PngDecoder, RefusesMorePixelsThanAllowedBeforeDecoding) {
  const std::string png = testing::png_bytes(testing::solid(30, 20, {1, 2, 3}));
  EXPECT_FALSE(decode_png(png, 600).empty());
  try {
    decode_png(png, 599);
    ADD_FAILURE() << "decoded";
  } catch (const DecompressionBombError& error) {
    EXPECT_EQ(error_text(error),
              "DecompressionBombError: Image size (600 pixels) exceeds limit of 599 pixels, could be decompression "
              "bomb DOS attack.");
  }
  // A header of 100000 x 100000 before a few bytes of data: refused at once, nothing allocated for it.
  std::string header = png.substr(16, 13);
  header.replace(0, 8, std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8));
  const std::string bomb = png.substr(0, 8) + testing::png_chunk("IHDR", header) + png.substr(33);
  EXPECT_THROW(decode_png(bomb, 1u << 22), DecompressionBombError);
}

// The chunks of `png` from the first image data chunk to the end chunk replaced by `chunks`.
std::string with_image_data(const std::string& png, const std::string& chunks) {
  return png.substr(0, png.find("IDAT") - 4) + chunks;
}

// An 8-bit RGB PNG of `width` x `height` whose image data is `stream` in one chunk.
std::string rgb_png(std::uint32_t width, std::uint32_t height, const std::string& stream) {
  std::string header;
  for (std::uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>(value >> shift & 0xFF);
  }
  header += std::string("\x08\x02\x00\x00\x00", 5);
  return "\x89PNG\r\n\x1a\n" + testing::png_chunk("IHDR", header) + testing::png_chunk("IDAT", stream) +
         testing::png_chunk("IEND", "");
}

// `raw` deflated as one zlib stream, followed in the same stream by `extra` bytes (zeros) when asked.
std::string zlib_stream(const std::string& raw, std::size_t extra = 0) {
  z_stream z{};
  deflateInit(&z, 9);
  const std::string zeros(extra, '\0');
  std::string out(deflateBound(&z, raw.size() + extra) + 64, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  for (const std::string* part : {&raw, &zeros}) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part->data()));
    z.avail_in = static_cast<uInt>(part->size());
    deflate(&z, Z_NO_FLUSH);
  }
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What follows the last row is not the decoder's business: more compressed data in the stream, more image
// data chunks, damage there, or chunks after them, in plain and interlaced images alike.
TEST(PngDecoder, StopsAtTheLastRow) {
  const cv::Mat pixels = testing::solid(30, 20, {1, 2, 3});
  std::string raw;
  for (int y = 0; y < 20; ++y) raw += '\0' + std::string(reinterpret_cast<const char*>(pixels.ptr(y)), 30 * 3);
  const std::string plain = rgb_png(30, 20, zlib_stream(raw));
  const std::string interlaced = make_png(Kind{PNG_COLOR_TYPE_RGB, 8, true, false, ""}, 23, 17);
  const std::string end = testing::png_chunk("IEND", "");
  const std::string junk = testing::png_chunk("IDAT", std::string(5000, '\x5A'));
  for (const auto& [bytes, reference, label] : std::vector<std::tuple<std::string, std::string, const char*>>{
           {rgb_png(30, 20, zlib_stream(raw, 1u << 20)), plain, "a MiB of zeros more in the stream"},
           {rgb_png(30, 20, zlib_stream(raw + std::string(7, '\xFF'))), plain, "a few bytes more in the stream"},
           {with_image_data(plain, testing::png_chunk("IDAT", zlib_stream(raw)) + junk + end), plain,
            "an image data chunk of junk after the stream"},
           {with_image_data(plain, testing::png_chunk("IDAT", zlib_stream(raw)) +
                                       testing::png_chunk("tEXt", std::string("k\0v", 3)) + end),
            plain, "a text chunk after the image data"},
           {interlaced.substr(0, interlaced.size() - 12) + junk + end, interlaced,
            "an interlaced image with junk after its data"},
       }) {
    cv::Mat decoded = decode_png(bytes, 1000);
    EXPECT_TRUE(same_pixels(decoded, decode_png(reference, 1000))) << label;
    EXPECT_FALSE(decoded.empty()) << label;
  }
}

// libpng refuses a critical chunk whose checksum is wrong; the decoder keeps refusing it where libpng no
// longer reads, after the last row. An ancillary chunk's checksum is libpng's to forgive.
TEST(PngDecoder, ACriticalChunkWithAWrongChecksumMakesItUndecodable) {
  const std::string png = testing::png_bytes(testing::solid(30, 20, {1, 2, 3}));
  const auto damaged_crc = [](std::string bytes, size_t chunk_end) {
    bytes[chunk_end - 1] ^= 0x01;
    return bytes;
  };
  const std::string text = testing::png_chunk("tEXt", std::string("k\0v", 3));
  const std::string with_text = png.substr(0, png.size() - 12) + text + png.substr(png.size() - 12);
  EXPECT_TRUE(decode_png(damaged_crc(png, png.size()), 1000).empty()) << "end chunk";
  EXPECT_TRUE(decode_png(damaged_crc(png, png.size() - 12), 1000).empty()) << "last image data chunk";
  EXPECT_TRUE(decode_png(damaged_crc(png, 33), 1000).empty()) << "header";
  EXPECT_FALSE(decode_png(damaged_crc(with_text, with_text.size() - 12), 1000).empty()) << "text chunk";
}

// Only the caller's pixel limit bounds the size: a million columns or rows (where libpng's own limit lies)
// are refused by the pixel count like any other size, and within it they decode.
TEST(PngDecoder, HeadersOfAnyWidthOrHeightMeetThePixelLimit) {
  struct Case {
    std::uint32_t width, height;
    const char* outcome;
  };
  for (const Case& c : {
           Case{1u << 20, 16, "DecompressionBombError: Image size (16777216 pixels) exceeds limit of 4194304 pixels, "
                              "could be decompression bomb DOS attack."},
           Case{16, 1u << 20, "DecompressionBombError: Image size (16777216 pixels) exceeds limit of 4194304 pixels, "
                              "could be decompression bomb DOS attack."},
           Case{0x7FFFFFFF, 0x7FFFFFFF, "DecompressionBombError: Image size (4611686014132420609 pixels) exceeds "
                                        "limit of 4194304 pixels, could be decompression bomb DOS attack."},
           Case{0x80000000, 1, ""},  // no valid header: no image, and nothing to refuse
       }) {
    const std::string bytes = rgb_png(c.width, c.height, zlib_stream(std::string(64, '\0')));
    EXPECT_EQ(testing::failure_of([&] { EXPECT_TRUE(decode_png(bytes, 1u << 22).empty()); }), c.outcome)
        << c.width << " x " << c.height;
  }
  const int wide = 1'100'000;
  cv::Mat row = testing::solid(wide, 1, {7, 8, 7});  // the same in RGB and BGR
  const std::string raw = '\0' + std::string(reinterpret_cast<const char*>(row.data), wide * 3);
  EXPECT_TRUE(same_pixels(decode_png(rgb_png(wide, 1, zlib_stream(raw)), 1u << 22), row));
}

}  // namespace
}  // namespace varnholt
