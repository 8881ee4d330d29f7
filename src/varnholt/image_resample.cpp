#include "varnholt/image_resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <opencv2/core/hal/intrin.hpp>
#include <utility>
#include <vector>

#include "varnholt/errors.hpp"

namespace varnholt {
namespace {

// Weights are held in fixed point with this many fraction bits: 8 bits of pixel and 2 of head room (the sign,
// and weights whose rounded sum is slightly more than one) leave 22 in a 32-bit accumulator.
constexpr int PRECISION_BITS = 32 - 8 - 2;
constexpr int CHANNELS = 3;

// The taps of one direction, flattened: output pixel i reads input pixel[k] with weight[k] for k in
// [start[i], start[i + 1]). Taps of weight zero (the triangle's end points) are left out: they add nothing.
struct Taps {
  std::vector<int> start;
  std::vector<int> pixel;
  std::vector<std::int32_t> weight;
  int widest = 0;
};

double triangle(double x) {
  if (x < 0.0) x = -x;
  if (x < 1.0) return 1.0 - x;
  return 0.0;
}

// Every floating-point step follows the reference resampler's order, so that the rounded weights, and
// with them the pixels, come out bit for bit the same.
Taps compute_taps(int in_size, int out_size) {
  const double support_unit = 1.0;  // the triangle is non-zero on (-1, 1)
  double scale = static_cast<double>(in_size) / out_size;
  double filter_scale = scale < 1.0 ? 1.0 : scale;
  double support = support_unit * filter_scale;
  double inverse_scale = 1.0 / filter_scale;
  std::vector<double> weights(static_cast<std::size_t>(std::ceil(support)) * 2 + 1);
  Taps taps;
  taps.start.push_back(0);
  for (int out = 0; out < out_size; ++out) {
    double center = (out + 0.5) * scale;
    int first = static_cast<int>(center - support + 0.5);
    if (first < 0) first = 0;
    int last = static_cast<int>(center + support + 0.5);
    if (last > in_size) last = in_size;
    double total = 0.0;
    for (int pixel = first; pixel < last; ++pixel) {
      double weight = triangle((pixel - center + 0.5) * inverse_scale);
      weights[pixel - first] = weight;
      total += weight;
    }
    for (int pixel = first; pixel < last; ++pixel) {
      double weight = weights[pixel - first];
      if (total != 0.0) weight /= total;
      // Round half away from zero, as a cast after adding +-0.5 does.
      double scaled = weight * (1 << PRECISION_BITS);
      auto fixed = static_cast<std::int32_t>(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
      if (fixed == 0) continue;
      taps.pixel.push_back(pixel);
      taps.weight.push_back(fixed);
    }
    taps.start.push_back(static_cast<int>(taps.pixel.size()));
    taps.widest = std::max(taps.widest, taps.start[out + 1] - taps.start[out]);
  }
  return taps;
}

inline std::uint8_t clip8(std::int32_t sum) {
  std::int32_t value = sum >> PRECISION_BITS;
  return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

#if CV_SIMD128
// SSE2 and NEON multiply 16-bit lanes into 32-bit sums. A weight (at most 2^22) is split into high and low
// parts, w = high * 128 + low, and each pixel p enters as the lane pair (p << 7, p), so that one multiply-add
// gives p * w exactly: the same integers as the scalar sums.
cv::v_int16x8 weight_pair(std::int32_t weight) {
  std::int32_t high = std::min(weight >> 7, 32767);
  std::int32_t low = weight - high * 128;
  return cv::v_reinterpret_as_s16(
      cv::v_setall_u32(static_cast<std::uint32_t>(high & 0xffff) | static_cast<std::uint32_t>(low) << 16));
}

struct Sums16 {
  cv::v_int32x4 lanes[4];
  Sums16() { lanes[0] = lanes[1] = lanes[2] = lanes[3] = cv::v_setall_s32(1 << (PRECISION_BITS - 1)); }

  void add(const std::uint8_t* pixels16, const cv::v_int16x8& pair) {
    cv::v_uint16x8 halves[2];
    cv::v_expand(cv::v_load(pixels16), halves[0], halves[1]);
    for (int h = 0; h < 2; ++h) {
      cv::v_int16x8 pixels = cv::v_reinterpret_as_s16(halves[h]);
      cv::v_int16x8 first, second;
      cv::v_zip(pixels << 7, pixels, first, second);
      lanes[2 * h] += cv::v_dotprod(first, pair);
      lanes[2 * h + 1] += cv::v_dotprod(second, pair);
    }
  }

  // clip8 of each sum: the saturating packs clamp like it.
  void store(std::uint8_t* out16) const {
    cv::v_int16x8 low = cv::v_pack(cv::v_shr<PRECISION_BITS>(lanes[0]), cv::v_shr<PRECISION_BITS>(lanes[1]));
    cv::v_int16x8 high = cv::v_pack(cv::v_shr<PRECISION_BITS>(lanes[2]), cv::v_shr<PRECISION_BITS>(lanes[3]));
    cv::v_store(out16, cv::v_pack_u(low, high));
  }
};
#endif

// out[i] = clip8(bias + sum of weights[t] * rows[t][i]) for i < length.
void weigh_rows(const std::uint8_t* const* rows, const std::int32_t* weights, int taps, std::uint8_t* out, int length) {
  int i = 0;
#if CV_SIMD128
  constexpr int MAX_SIMD_TAPS = 64;
  if (taps <= MAX_SIMD_TAPS) {
    cv::v_int16x8 pairs[MAX_SIMD_TAPS];
    for (int t = 0; t < taps; ++t) pairs[t] = weight_pair(weights[t]);
    for (; i < length && length >= 16; i += 16) {
      // The last stretch overlaps the one before rather than falling back to scalar code.
      i = std::min(i, length - 16);
      Sums16 sums;
      for (int t = 0; t < taps; ++t) sums.add(rows[t] + i, pairs[t]);
      sums.store(out + i);
    }
  }
#endif
  for (; i < length; ++i) {
    std::int32_t sum = 1 << (PRECISION_BITS - 1);
    for (int t = 0; t < taps; ++t) sum += rows[t][i] * weights[t];
    out[i] = clip8(sum);
  }
}

#if CV_SIMD128
template <std::size_t... HALF>
inline void interleave(const cv::v_uint8x16 (&in)[16], cv::v_uint8x16 (&out)[16], std::index_sequence<HALF...>) {
  (cv::v_zip(in[HALF], in[HALF + 8], out[2 * HALF], out[2 * HALF + 1]), ...);
}

// Four rounds of interleaving row i with row i + 8 transpose a 16 x 16 block. The indices are constants
// (no loops) so that the block stays in registers.
template <std::size_t... HALF>
inline void transpose_block(const std::uint8_t* src, std::ptrdiff_t src_stride, std::uint8_t* dst,
                            std::ptrdiff_t dst_stride, std::index_sequence<HALF...> halves) {
  cv::v_uint8x16 block[16], next[16];
  ((block[HALF] = cv::v_load(src + HALF * src_stride)), ...);
  ((block[HALF + 8] = cv::v_load(src + (HALF + 8) * src_stride)), ...);
  interleave(block, next, halves);
  interleave(next, block, halves);
  interleave(block, next, halves);
  interleave(next, block, halves);
  (cv::v_store(dst + HALF * dst_stride, block[HALF]), ...);
  (cv::v_store(dst + (HALF + 8) * dst_stride, block[HALF + 8]), ...);
}
#endif

// dst[c * dst_stride + r] = src[r * src_stride + c] for a rows x cols byte matrix.
void transpose_bytes(const std::uint8_t* src, std::ptrdiff_t src_stride, int rows, int cols, std::uint8_t* dst,
                     std::ptrdiff_t dst_stride) {
  int c0 = 0;
#if CV_SIMD128
  // Down the source in 16 x 16 blocks, so that the 16 destination rows fill one after another.
  for (; c0 + 16 <= cols; c0 += 16) {
    int r0 = 0;
    for (; r0 + 16 <= rows; r0 += 16) {
      transpose_block(src + r0 * src_stride + c0, src_stride, dst + c0 * dst_stride + r0, dst_stride,
                      std::make_index_sequence<8>());
    }
    for (int c = c0; c < c0 + 16; ++c) {
      for (int r = r0; r < rows; ++r) dst[c * dst_stride + r] = src[r * src_stride + c];
    }
  }
#endif
  for (int c = c0; c < cols; ++c) {
    for (int r = 0; r < rows; ++r) dst[c * dst_stride + r] = src[r * src_stride + c];
  }
}

// The intermediate images of one call: transposed rows, their result, the image between the passes.
struct Buffers {
  std::vector<std::uint8_t> parts[3];

  std::uint8_t* part(int index, std::size_t size) {
    parts[index].resize(size);
    return parts[index].data();
  }
};

// Buffers lent to one call and kept for the next: a card's megabyte buffers freshly mapped for every call
// cost more in page faults than the resampling itself. A shared pool, not per-thread storage, so that a
// thread's end has nothing to tear down; it holds as many as calls ever ran at once.
class LentBuffers {
 public:
  LentBuffers() {
    std::lock_guard lock(pool_mutex());
    std::vector<std::unique_ptr<Buffers>>& pool = free_buffers();
    if (!pool.empty()) {
      _buffers = std::move(pool.back());
      pool.pop_back();
    } else {
      _buffers = std::make_unique<Buffers>();
    }
  }
  ~LentBuffers() {
    std::lock_guard lock(pool_mutex());
    try {
      free_buffers().push_back(std::move(_buffers));
    } catch (...) {
      // Out of memory for the pool's list: these buffers are simply freed.
    }
  }
  LentBuffers(const LentBuffers&) = delete;
  LentBuffers& operator=(const LentBuffers&) = delete;

  Buffers& operator*() { return *_buffers; }

 private:
  static std::mutex& pool_mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<std::unique_ptr<Buffers>>& free_buffers() {
    static std::vector<std::unique_ptr<Buffers>> pool;
    return pool;
  }

  std::unique_ptr<Buffers> _buffers;
};

void resample_row_scalar(const std::uint8_t* source, const Taps& taps, int out_width, std::uint8_t* target) {
  for (int x = 0; x < out_width; ++x) {
    std::int32_t sums[CHANNELS] = {1 << (PRECISION_BITS - 1), 1 << (PRECISION_BITS - 1), 1 << (PRECISION_BITS - 1)};
    for (int k = taps.start[x]; k < taps.start[x + 1]; ++k) {
      for (int c = 0; c < CHANNELS; ++c) sums[c] += source[taps.pixel[k] * CHANNELS + c] * taps.weight[k];
    }
    for (int c = 0; c < CHANNELS; ++c) target[x * CHANNELS + c] = clip8(sums[c]);
  }
}

// Resamples rows [row_begin, row_end) of `in` horizontally into the rows of `out`. Blocks of 16 rows are
// transposed first, so that the 16 values of one channel of one column lie side by side for the vector
// multiply-adds; the block stays in cache.
void resample_horizontal(const cv::Mat& in, int row_begin, int row_end, const Taps& taps, cv::Mat& out,
                         [[maybe_unused]] Buffers& buffers) {
  const int rows = row_end - row_begin;
  int row = 0;
#if CV_SIMD128
  constexpr int BLOCK = 16;
  const int in_values = in.cols * CHANNELS;
  const int out_values = out.cols * CHANNELS;
  std::uint8_t* columns = buffers.part(0, static_cast<std::size_t>(in_values) * BLOCK);
  std::uint8_t* out_columns = buffers.part(1, static_cast<std::size_t>(out_values) * BLOCK);
  std::vector<cv::v_int16x8> pairs;
  for (std::int32_t weight : taps.weight) pairs.push_back(weight_pair(weight));
  for (; row < rows && rows >= BLOCK; row += BLOCK) {
    row = std::min(row, rows - BLOCK);  // the last block overlaps the one before
    transpose_bytes(in.ptr<std::uint8_t>(row_begin + row), static_cast<std::ptrdiff_t>(in.step), BLOCK, in_values,
                    columns, BLOCK);
    for (int x = 0; x < out.cols; ++x) {
      for (int c = 0; c < CHANNELS; ++c) {
        Sums16 sums;
        for (int k = taps.start[x]; k < taps.start[x + 1]; ++k) {
          sums.add(columns + (taps.pixel[k] * CHANNELS + c) * BLOCK, pairs[k]);
        }
        sums.store(out_columns + (x * CHANNELS + c) * BLOCK);
      }
    }
    transpose_bytes(out_columns, BLOCK, out_values, BLOCK, out.ptr<std::uint8_t>(row),
                    static_cast<std::ptrdiff_t>(out.step));
  }
#endif
  for (; row < rows; ++row) {
    resample_row_scalar(in.ptr<std::uint8_t>(row_begin + row), taps, out.cols, out.ptr<std::uint8_t>(row));
  }
}

// Row 0 of `in` is input row `row_offset` of the taps.
void resample_vertical(const cv::Mat& in, int row_offset, const Taps& taps, cv::Mat& out) {
  std::vector<const std::uint8_t*> tap_rows(taps.widest);
  for (int y = 0; y < out.rows; ++y) {
    const int count = taps.start[y + 1] - taps.start[y];
    for (int t = 0; t < count; ++t) tap_rows[t] = in.ptr<std::uint8_t>(taps.pixel[taps.start[y] + t] - row_offset);
    weigh_rows(tap_rows.data(), taps.weight.data() + taps.start[y], count, out.ptr<std::uint8_t>(y),
               out.cols * CHANNELS);
  }
}

}  // namespace

cv::Mat resize_bilinear(const cv::Mat& rgb, int width, int height) {
  if (rgb.empty()) throw ValueError("cannot resize an empty image");
  if (width <= 0 || height <= 0) throw ValueError("height and width must be > 0");
  if (rgb.type() != CV_8UC3) throw ValueError("only 8-bit images with three channels can be resized");
  const bool need_horizontal = width != rgb.cols;
  const bool need_vertical = height != rgb.rows;
  if (!need_horizontal && !need_vertical) return rgb.clone();

  cv::Mat result(height, width, CV_8UC3);
  LentBuffers lent;
  Buffers& buffers = *lent;
  if (!need_vertical) {
    resample_horizontal(rgb, 0, rgb.rows, compute_taps(rgb.cols, width), result, buffers);
    return result;
  }
  const Taps vertical = compute_taps(rgb.rows, height);
  if (!need_horizontal) {
    resample_vertical(rgb, 0, vertical, result);
    return result;
  }
  // Only the input rows that some output row reads need the horizontal pass.
  int row_begin = 0, row_end = 0;  // none for a reduction so extreme that every weight rounds to zero
  if (!vertical.pixel.empty()) {
    const auto [lowest, highest] = std::minmax_element(vertical.pixel.begin(), vertical.pixel.end());
    row_begin = *lowest;
    row_end = *highest + 1;
  }
  std::uint8_t* buffer = buffers.part(2, static_cast<std::size_t>(row_end - row_begin) * width * CHANNELS);
  cv::Mat between(row_end - row_begin, width, CV_8UC3, buffer);
  resample_horizontal(rgb, row_begin, row_end, compute_taps(rgb.cols, width), between, buffers);
  resample_vertical(between, row_begin, vertical, result);
  return result;
}

}  // namespace varnholt
