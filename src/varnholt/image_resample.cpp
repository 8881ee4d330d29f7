#include "varnholt/image_resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "varnholt/errors.hpp"

namespace varnholt {
namespace {

// Coefficients are held in fixed point with this many fraction bits: 8 bits of pixel, 2 of head room for
// sums of slightly more than one, and the sign leave 22 in a 32-bit accumulator.
constexpr int PRECISION_BITS = 32 - 8 - 2;
constexpr int CHANNELS = 3;

// The taps of one direction: for output pixel i, `count[i]` input pixels from `first[i]` with the weights
// weights[i * stride ...], which sum to one before rounding to fixed point.
struct Coefficients {
  int stride = 0;
  std::vector<int> first;
  std::vector<int> count;
  std::vector<std::int32_t> weights;
};

double triangle(double x) {
  if (x < 0.0) x = -x;
  if (x < 1.0) return 1.0 - x;
  return 0.0;
}

// Every floating-point step follows the reference resampler's order, so that the rounded weights, and
// with them the pixels, come out bit for bit the same.
Coefficients compute_coefficients(int in_size, int out_size) {
  const double support_unit = 1.0;  // the triangle is non-zero on (-1, 1)
  double scale = static_cast<double>(in_size) / out_size;
  double filter_scale = scale < 1.0 ? 1.0 : scale;
  double support = support_unit * filter_scale;
  Coefficients result;
  result.stride = static_cast<int>(std::ceil(support)) * 2 + 1;
  result.first.resize(out_size);
  result.count.resize(out_size);
  result.weights.assign(static_cast<std::size_t>(out_size) * result.stride, 0);
  std::vector<double> taps(result.stride);
  double inverse_scale = 1.0 / filter_scale;
  for (int out = 0; out < out_size; ++out) {
    double center = (out + 0.5) * scale;
    int first = static_cast<int>(center - support + 0.5);
    if (first < 0) first = 0;
    int last = static_cast<int>(center + support + 0.5);
    if (last > in_size) last = in_size;
    int count = last - first;
    double total = 0.0;
    for (int tap = 0; tap < count; ++tap) {
      double weight = triangle((tap + first - center + 0.5) * inverse_scale);
      taps[tap] = weight;
      total += weight;
    }
    std::int32_t* weights = &result.weights[static_cast<std::size_t>(out) * result.stride];
    for (int tap = 0; tap < count; ++tap) {
      double weight = total != 0.0 ? taps[tap] / total : taps[tap];
      // Round half away from zero, as a cast after adding +-0.5 does.
      double scaled = weight * (1 << PRECISION_BITS);
      weights[tap] = static_cast<std::int32_t>(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
    }
    result.first[out] = first;
    result.count[out] = count;
  }
  return result;
}

inline std::uint8_t clip8(std::int32_t sum) {
  std::int32_t value = sum >> PRECISION_BITS;
  return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Resamples rows [row_begin, row_end) of `in` horizontally into the rows of `out`.
void resample_horizontal(const cv::Mat& in, int row_begin, int row_end, const Coefficients& coefficients,
                         cv::Mat& out) {
  const int out_width = out.cols;
  for (int row = row_begin; row < row_end; ++row) {
    const std::uint8_t* source = in.ptr<std::uint8_t>(row);
    std::uint8_t* target = out.ptr<std::uint8_t>(row - row_begin);
    for (int x = 0; x < out_width; ++x) {
      const std::int32_t* weights = &coefficients.weights[static_cast<std::size_t>(x) * coefficients.stride];
      const std::uint8_t* pixel = source + coefficients.first[x] * CHANNELS;
      const int count = coefficients.count[x];
      std::int32_t sum0 = 1 << (PRECISION_BITS - 1);
      std::int32_t sum1 = sum0;
      std::int32_t sum2 = sum0;
      for (int tap = 0; tap < count; ++tap) {
        const std::int32_t weight = weights[tap];
        sum0 += pixel[tap * CHANNELS + 0] * weight;
        sum1 += pixel[tap * CHANNELS + 1] * weight;
        sum2 += pixel[tap * CHANNELS + 2] * weight;
      }
      target[x * CHANNELS + 0] = clip8(sum0);
      target[x * CHANNELS + 1] = clip8(sum1);
      target[x * CHANNELS + 2] = clip8(sum2);
    }
  }
}

// `in` row 0 corresponds to input row `row_offset` of the coefficients.
void resample_vertical(const cv::Mat& in, int row_offset, const Coefficients& coefficients, cv::Mat& out) {
  const int values = out.cols * CHANNELS;
  std::vector<std::int32_t> sums(values);
  for (int y = 0; y < out.rows; ++y) {
    std::fill(sums.begin(), sums.end(), 1 << (PRECISION_BITS - 1));
    const std::int32_t* weights = &coefficients.weights[static_cast<std::size_t>(y) * coefficients.stride];
    const int first = coefficients.first[y] - row_offset;
    for (int tap = 0; tap < coefficients.count[y]; ++tap) {
      const std::uint8_t* source = in.ptr<std::uint8_t>(first + tap);
      const std::int32_t weight = weights[tap];
      std::int32_t* sum = sums.data();
      for (int i = 0; i < values; ++i) sum[i] += source[i] * weight;
    }
    std::uint8_t* target = out.ptr<std::uint8_t>(y);
    for (int i = 0; i < values; ++i) target[i] = clip8(sums[i]);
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
  if (!need_vertical) {
    resample_horizontal(rgb, 0, rgb.rows, compute_coefficients(rgb.cols, width), result);
    return result;
  }
  Coefficients vertical = compute_coefficients(rgb.rows, height);
  if (!need_horizontal) {
    resample_vertical(rgb, 0, vertical, result);
    return result;
  }
  // Only the input rows that some output row reads need the horizontal pass.
  const int row_begin = vertical.first.front();
  const int row_end = vertical.first.back() + vertical.count.back();
  cv::Mat between(row_end - row_begin, width, CV_8UC3);
  resample_horizontal(rgb, row_begin, row_end, compute_coefficients(rgb.cols, width), between);
  resample_vertical(between, row_begin, vertical, result);
  return result;
}

}  // namespace varnholt
