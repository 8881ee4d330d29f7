#include "varnholt/badge_matching.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace varnholt {

namespace {

const cv::Size COMPARE_SIZE(16, 20);  // width, height
constexpr size_t COMPARE_VALUES = 16 * 20 * 3;  // samples of a BGR image at COMPARE_SIZE
const cv::Size HASH_SIZE(9, 8);
constexpr double MSE_SCALE = 15000.0;

cv::Mat resized(const cv::Mat& image, cv::Size size) {
  cv::Mat out;
  cv::resize(image, out, size, 0, 0, cv::INTER_AREA);
  return out;
}

cv::Mat gray_of(const cv::Mat& bgr) {
  cv::Mat gray;
  cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
  return gray;
}

// Pairwise summation in 32-bit floats, blocked as numpy sums a float32 array, so the mean keeps the rounding
// that the thresholds were tuned with.
float pairwise_sum(const float* values, size_t count) {
  if (count < 8) {
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i) sum += values[i];
    return sum;
  }
  if (count <= 128) {
    float partial[8];
    for (size_t j = 0; j < 8; ++j) partial[j] = values[j];
    size_t i = 8;
    for (; i < count - count % 8; i += 8) {
      for (size_t j = 0; j < 8; ++j) partial[j] += values[i + j];
    }
    float sum = ((partial[0] + partial[1]) + (partial[2] + partial[3])) +
                ((partial[4] + partial[5]) + (partial[6] + partial[7]));
    for (; i < count; ++i) sum += values[i];
    return sum;
  }
  size_t half = count / 2;
  half -= half % 8;
  return pairwise_sum(values, half) + pairwise_sum(values + half, count - half);
}

// Mean of the squared differences of two 8-bit images of equal size, in 32-bit floats.
double mean_squared_difference(const cv::Mat& candidate, const cv::Mat& reference) {
  cv::Mat left = candidate.isContinuous() ? candidate : candidate.clone();
  cv::Mat right = reference.isContinuous() ? reference : reference.clone();
  const size_t count = left.total() * static_cast<size_t>(left.channels());
  // Images at the comparison size need no allocation: a library's every template is compared with every badge.
  std::array<float, COMPARE_VALUES> on_stack{};
  std::vector<float> on_heap(count > COMPARE_VALUES ? count : 0);
  float* squares = count > COMPARE_VALUES ? on_heap.data() : on_stack.data();
  const unsigned char* a = left.ptr<unsigned char>();
  const unsigned char* b = right.ptr<unsigned char>();
  for (size_t i = 0; i < count; ++i) {
    float difference = static_cast<float>(a[i]) - static_cast<float>(b[i]);
    squares[i] = difference * difference;
  }
  float mean = (0.0f + pairwise_sum(squares, count)) / static_cast<float>(count);
  return static_cast<double>(mean);
}

// `result` is scratch space, kept by the caller from one template to the next.
double correlation_of(const cv::Mat& candidate_gray, const cv::Mat& reference_gray, cv::Mat& result) {
  cv::matchTemplate(candidate_gray, reference_gray, result, cv::TM_CCOEFF_NORMED);
  return static_cast<double>(result.at<float>(0, 0));
}

struct IconBest {
  std::string icon_id;
  double confidence;
  const std::string* name;  // of the best-scoring template
};

}  // namespace

double clamp_score(double value) {
  // Written as comparisons with the bound first, so a NaN keeps the upper bound.
  double upper = value < 1.0 ? value : 1.0;
  return upper > 0.0 ? upper : 0.0;
}

double combined_confidence(double pixel_score, double correlation, double hash_score) {
  double correlation_term = correlation > pixel_score ? correlation : pixel_score;
  double hash_term = hash_score > pixel_score ? hash_score : pixel_score;
  return 0.8 * pixel_score + 0.1 * correlation_term + 0.1 * hash_term;
}

std::uint64_t _difference_hash(const cv::Mat& gray) {
  cv::Mat small = resized(gray, HASH_SIZE);
  std::uint64_t hash = 0;
  for (int y = 0; y < HASH_SIZE.height; ++y) {
    const unsigned char* row = small.ptr<unsigned char>(y);
    for (int x = 0; x + 1 < HASH_SIZE.width; ++x) hash = (hash << 1) | (row[x + 1] > row[x] ? 1u : 0u);
  }
  return hash;
}

int _hamming(std::uint64_t left, std::uint64_t right) { return std::popcount(left ^ right); }

PreparedTemplates::PreparedTemplates(const std::vector<Template>& templates) {
  // Templates of a library that share their pixels (a file listed again, or the same content) share them
  // here too, resized once.
  std::map<const unsigned char*, size_t> by_pixels;
  _references.reserve(templates.size());
  for (const Template& item : templates) {
    auto known = item.image.empty() ? by_pixels.end() : by_pixels.find(item.image.data);
    if (known != by_pixels.end()) {
      const Template& first = templates[known->second];
      if (first.image.size() == item.image.size() && first.image.step == item.image.step &&
          first.image.type() == item.image.type()) {
        const Reference& same = _references[known->second];
        _references.push_back({item.icon_id, item.name, same.bgr, same.gray, same.hash});
        continue;
      }
    }
    cv::Mat bgr = resized(item.image, COMPARE_SIZE);
    cv::Mat gray = gray_of(bgr);
    std::uint64_t hash = _difference_hash(gray);
    by_pixels.emplace(item.image.data, _references.size());
    _references.push_back({item.icon_id, item.name, std::move(bgr), std::move(gray), hash});
  }
}

std::vector<TemplateScores> score_patch(const PreparedTemplates& templates, const cv::Mat& patch) {
  cv::Mat candidate = resized(patch, COMPARE_SIZE);
  cv::Mat candidate_gray = gray_of(candidate);
  std::uint64_t candidate_hash = _difference_hash(candidate_gray);

  std::vector<TemplateScores> scores;
  scores.reserve(templates._references.size());
  cv::Mat correlation_result;
  for (const PreparedTemplates::Reference& item : templates._references) {
    double pixel_score = clamp_score(1.0 - mean_squared_difference(candidate, item.bgr) / MSE_SCALE);
    double correlation = clamp_score((correlation_of(candidate_gray, item.gray, correlation_result) + 1.0) / 2.0);
    double hash_score = 1.0 - _hamming(candidate_hash, item.hash) / 64.0;
    scores.push_back({pixel_score, correlation, hash_score, combined_confidence(pixel_score, correlation, hash_score)});
  }
  return scores;
}

IconMatch match_patch(const PreparedTemplates& templates, const MatchThresholds& thresholds, const cv::Mat& patch,
                      int order) {
  const std::vector<TemplateScores> scores = score_patch(templates, patch);
  // Icons in the order their ids were first stored; a few icons, so a linear search is the cheapest map.
  std::vector<IconBest> best_by_icon;
  for (size_t i = 0; i < scores.size(); ++i) {
    const PreparedTemplates::Reference& item = templates._references[i];
    const double confidence = scores[i].confidence;
    auto previous = std::find_if(best_by_icon.begin(), best_by_icon.end(),
                                 [&](const IconBest& entry) { return entry.icon_id == item.icon_id; });
    if (previous == best_by_icon.end()) {
      best_by_icon.push_back({item.icon_id, confidence, &item.name});
    } else if (confidence > previous->confidence) {
      previous->confidence = confidence;
      previous->name = &item.name;
    }
  }

  std::stable_sort(best_by_icon.begin(), best_by_icon.end(),
                   [](const IconBest& a, const IconBest& b) { return a.confidence > b.confidence; });
  if (best_by_icon.empty()) return IconMatch{order, UNKNOWN_ICON_NAME, 0.0, BADGE_UNKNOWN, ""};

  double best_score = best_by_icon[0].confidence;
  const std::string& best_name = *best_by_icon[0].name;
  double second_score = best_by_icon.size() >= 2 ? best_by_icon[1].confidence : 0.0;
  double margin = best_score - second_score;
  if (best_score >= thresholds.auto_threshold && margin >= thresholds.minimum_margin) {
    return IconMatch{order, best_name, best_score, BADGE_CONFIRMED, best_name};
  }
  if (best_score >= thresholds.review_threshold) {
    return IconMatch{order, UNKNOWN_ICON_NAME, best_score, BADGE_REVIEW, best_name};
  }
  return IconMatch{order, UNKNOWN_ICON_NAME, best_score, BADGE_UNKNOWN, best_name};
}

IconMatch match_patch(const std::vector<Template>& templates, const MatchThresholds& thresholds, const cv::Mat& patch,
                      int order) {
  return match_patch(PreparedTemplates(templates), thresholds, patch, order);
}

MatchThresholds thresholds_of(const TemplateRepository& repository) {
  return {repository.auto_threshold(), repository.review_threshold(), repository.minimum_margin()};
}

IconMatch match_patch(const TemplateRepository& repository, const cv::Mat& patch, int order) {
  return match_patch(repository.templates(), thresholds_of(repository), patch, order);
}

}  // namespace varnholt
