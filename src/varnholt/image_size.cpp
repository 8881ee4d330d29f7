#include "varnholt/image_size.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <optional>

#include "varnholt/file_io.hpp"
#include "varnholt/paths.hpp"

namespace varnholt {

namespace {

using Bytes = unsigned char;

constexpr char PNG_SIGNATURE[] = "\x89PNG\r\n\x1A\n";

// An input stream over bytes in memory, which it does not own.
class ByteBuffer : public std::streambuf {
 public:
  explicit ByteBuffer(std::string_view bytes) {
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

bool read_exact(std::istream& in, Bytes* out, std::size_t count) {
  in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
  return static_cast<std::size_t>(in.gcount()) == count;
}

std::uint32_t big_endian32(const Bytes* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}
std::uint32_t big_endian16(const Bytes* bytes) { return std::uint32_t{bytes[0]} << 8 | bytes[1]; }
std::uint32_t little_endian16(const Bytes* bytes) { return std::uint32_t{bytes[1]} << 8 | bytes[0]; }
std::uint32_t little_endian32(const Bytes* bytes) {
  return std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[0];
}

std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

std::uint32_t crc_update(std::uint32_t crc, const Bytes* bytes, std::size_t count) {
  static const std::array<std::uint32_t, 256> table = make_crc_table();
  for (std::size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

bool is_chunk_type(const Bytes* type) {
  for (int i = 0; i < 4; ++i) {
    if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
  }
  return true;
}

// Walks the chunks in front of the image data, as an image library does when it opens a PNG lazily: each is
// checked against its CRC, so a damaged header is caught without decoding a single pixel.
std::optional<ImageSize> png_chunks_size(std::istream& in) {
  std::optional<ImageSize> size;
  Bytes head[8];
  while (read_exact(in, head, sizeof head)) {
    const std::uint32_t length = big_endian32(head);
    const Bytes* type = head + 4;
    if (length > 0x7FFFFFFFu || !is_chunk_type(type)) return std::nullopt;
    if (std::memcmp(type, "IDAT", 4) == 0) return size;
    if (std::memcmp(type, "IEND", 4) == 0) return std::nullopt;
    const bool is_header = std::memcmp(type, "IHDR", 4) == 0;
    if (is_header && length != 13) return std::nullopt;
    std::uint32_t crc = crc_update(0xFFFFFFFFu, type, 4);
    Bytes block[4096];
    Bytes header[13];
    for (std::uint32_t done = 0; done < length;) {
      const std::uint32_t step = std::min<std::uint32_t>(length - done, sizeof block);
      if (!read_exact(in, block, step)) return std::nullopt;
      if (is_header) std::memcpy(header, block, step);
      crc = crc_update(crc, block, step);
      done += step;
    }
    Bytes stored[4];
    if (!read_exact(in, stored, sizeof stored) || big_endian32(stored) != (crc ^ 0xFFFFFFFFu)) return std::nullopt;
    if (is_header) {
      size = png_header_size(std::string_view(reinterpret_cast<const char*>(header), sizeof header));
      if (!size) return std::nullopt;
    }
  }
  return std::nullopt;
}

// Reads segment after segment up to the first frame header, which holds the size.
std::optional<ImageSize> jpeg_size(std::istream& in) {
  Bytes byte;
  while (read_exact(in, &byte, 1)) {
    if (byte != 0xFF) return std::nullopt;
    Bytes marker = 0xFF;
    while (marker == 0xFF) {
      if (!read_exact(in, &marker, 1)) return std::nullopt;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
    Bytes length_bytes[2];
    if (!read_exact(in, length_bytes, 2)) return std::nullopt;
    const std::uint32_t length = big_endian16(length_bytes);
    if (length < 2) return std::nullopt;
    const bool is_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (is_frame) {
      Bytes frame[5];
      if (length < 7 || !read_exact(in, frame, sizeof frame)) return std::nullopt;
      return ImageSize{big_endian16(frame + 3), big_endian16(frame + 1)};
    }
    if (!in.seekg(length - 2, std::ios::cur)) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ImageSize> gif_size(std::istream& in) {
  Bytes screen[4];
  if (!read_exact(in, screen, sizeof screen)) return std::nullopt;
  return ImageSize{little_endian16(screen), little_endian16(screen + 2)};
}

// After "BM": the rest of the file header, then the size of the info header that tells its layout.
std::optional<ImageSize> bmp_size(std::istream& in) {
  Bytes header[20];
  if (!read_exact(in, header, 16)) return std::nullopt;
  const std::uint32_t info_size = little_endian32(header + 12);
  if (info_size == 12) {
    if (!read_exact(in, header, 4)) return std::nullopt;
    return ImageSize{little_endian16(header), little_endian16(header + 2)};
  }
  if (info_size < 16 || !read_exact(in, header, 8)) return std::nullopt;
  const auto width = static_cast<std::int32_t>(little_endian32(header));
  const auto height = static_cast<std::int32_t>(little_endian32(header + 4));
  // A negative height marks rows stored top-down.
  return ImageSize{width, height < 0 ? -std::int64_t{height} : height};
}

std::optional<ImageSize> identify(std::istream& in) {
  Bytes magic[8] = {};
  if (!read_exact(in, magic, 2)) return std::nullopt;
  if (magic[0] == 0xFF && magic[1] == 0xD8) return jpeg_size(in);
  if (magic[0] == 'B' && magic[1] == 'M') return bmp_size(in);
  if (!read_exact(in, magic + 2, 4)) return std::nullopt;
  if (std::memcmp(magic, "GIF87a", 6) == 0 || std::memcmp(magic, "GIF89a", 6) == 0) return gif_size(in);
  if (!read_exact(in, magic + 6, 2)) return std::nullopt;
  if (std::memcmp(magic, PNG_SIGNATURE, 8) == 0) return png_chunks_size(in);
  return std::nullopt;
}

}  // namespace

ImageSize read_image_size(const std::filesystem::path& path) {
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) throw_os_error(std::make_error_code(std::errc::is_a_directory), path);
  std::ifstream in = open_input_file(path);
  std::optional<ImageSize> size = identify(in);
  if (!size || size->width <= 0 || size->height <= 0) {
    throw UnidentifiedImageError("cannot identify image file '" + path_to_utf8(path) + "'");
  }
  return *size;
}

std::optional<ImageSize> png_header_size(std::string_view header) {
  if (header.size() != 13) return std::nullopt;
  const auto* bytes = reinterpret_cast<const Bytes*>(header.data());
  const std::uint32_t width = big_endian32(bytes);
  const std::uint32_t height = big_endian32(bytes + 4);
  const Bytes bit_depth = bytes[8];
  const Bytes colour_type = bytes[9];
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return std::nullopt;
  bool depth_allowed = false;
  switch (colour_type) {
    case 0:  // grey
      depth_allowed = bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8 || bit_depth == 16;
      break;
    case 3:  // palette
      depth_allowed = bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8;
      break;
    case 2:  // RGB
    case 4:  // grey and alpha
    case 6:  // RGB and alpha
      depth_allowed = bit_depth == 8 || bit_depth == 16;
      break;
    default:
      return std::nullopt;
  }
  // Compression and filter method 0 are the only ones PNG has; interlace is none (0) or Adam7 (1).
  if (!depth_allowed || bytes[10] != 0 || bytes[11] != 0 || bytes[12] > 1) return std::nullopt;
  return ImageSize{width, height};
}

std::optional<ImageSize> read_png_size(std::string_view bytes) {
  if (bytes.size() < 8 || bytes.compare(0, 8, std::string_view(PNG_SIGNATURE, 8)) != 0) return std::nullopt;
  ByteBuffer buffer(bytes.substr(8));
  std::istream in(&buffer);
  return png_chunks_size(in);
}

}  // namespace varnholt
