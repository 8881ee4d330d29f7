// Naming one badge: the crop of a badge is scored against every template of the library (pixel difference,
// normalised grey correlation and difference hash on 16 x 20 copies) and confirmed, offered for review or
// left unknown. Used by the recognition service for every badge of a card; runs on the caller's thread.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "varnholt/status_words.hpp"
#include "varnholt/template_repository.hpp"

namespace varnholt {

// The name of a badge that no template confirmed.
inline constexpr const char* UNKNOWN_ICON_NAME = "未知图标";

// The verdict for one badge. `name` is the icon's display name when confirmed, "未知图标" otherwise;
// `candidate` is the best-scoring icon's name in every outcome that had a template.
struct IconMatch {
  int order = 0;
  std::string name;
  double confidence = 0.0;
  std::string status;
  std::string candidate;

  bool operator==(const IconMatch&) const = default;
};

// The three decision thresholds of a library (see TemplateRepository for their defaults).
struct MatchThresholds {
  double auto_threshold = 0.9;
  double review_threshold = 0.75;
  double minimum_margin = 0.04;
};

// How a badge compares with one template: the three scores and the confidence they combine into.
struct TemplateScores {
  double pixel_score = 0.0;
  double correlation = 0.0;
  double hash_score = 0.0;
  double confidence = 0.0;
};

// Templates brought to the size they are compared at, for matching many badges: each distinct image (pixels
// shared between templates count once) is resized once, when this is built, instead of once per badge. Keeps
// its own copy of what a match reports, so it outlives the templates it was built from. Immutable: any thread
// may match with it. Throws cv::Exception for an empty template image.
class PreparedTemplates {
 public:
  explicit PreparedTemplates(const std::vector<Template>& templates);

  std::size_t size() const { return _references.size(); }

 private:
  struct Reference {
    std::string icon_id;
    std::string name;
    cv::Mat bgr;   // at the comparison size
    cv::Mat gray;  // of bgr
    std::uint64_t hash;
  };

  std::vector<Reference> _references;  // in library order

  friend IconMatch match_patch(const PreparedTemplates& templates, const MatchThresholds& thresholds,
                               const cv::Mat& patch, int order);
  friend std::vector<TemplateScores> score_patch(const PreparedTemplates& templates, const cv::Mat& patch);
};

// The scores of `patch` (8-bit BGR of any non-empty size) against each template, in library order; what
// match_patch decides from. Throws cv::Exception for an empty patch.
std::vector<TemplateScores> score_patch(const PreparedTemplates& templates, const cv::Mat& patch);

// The matching of RecognitionService::_match_patch: scores `patch` against `templates` (in library order)
// and decides with `thresholds`. `patch` is 8-bit BGR (CV_8UC3) of any non-empty size; `order` is passed
// through. No templates give "未知" with confidence 0.0 and no candidate. Throws cv::Exception for an empty
// patch or template image. The overloads that take templates prepare them for this one badge.
IconMatch match_patch(const PreparedTemplates& templates, const MatchThresholds& thresholds, const cv::Mat& patch,
                      int order);
IconMatch match_patch(const std::vector<Template>& templates, const MatchThresholds& thresholds, const cv::Mat& patch,
                      int order);
IconMatch match_patch(const TemplateRepository& repository, const cv::Mat& patch, int order);

// The decision thresholds that `repository` was loaded with.
MatchThresholds thresholds_of(const TemplateRepository& repository);

// The value clamped to 0..1; a value that is no number comes out as 1.0.
double clamp_score(double value);

// 0.8 x pixel + 0.1 x max(pixel, correlation) + 0.1 x max(pixel, hash), added left to right.
double combined_confidence(double pixel_score, double correlation, double hash_score);

// 64-bit difference hash of an 8-bit grey image (CV_8UC1) of any non-empty size: the image is brought to
// 9 x 8 with area interpolation and each bit tells whether a pixel is darker than its right neighbour; row 0
// gives the most significant bits.
std::uint64_t _difference_hash(const cv::Mat& gray);

// The number of bits in which the two hashes differ (0..64).
int _hamming(std::uint64_t left, std::uint64_t right);

}  // namespace varnholt
