#include "varnholt/icon_recognition.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string_view>

#include "varnholt/errors.hpp"
#include "varnholt/file_io.hpp"
#include "varnholt/image_resample.hpp"
#include "varnholt/image_size.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/png_decoder.hpp"
#include "varnholt/png_file.hpp"
#include "varnholt/text.hpp"

namespace varnholt {

namespace fs = std::filesystem;

namespace {

// A card screenshot is under 2 MB even uncompressed; a larger file is refused before it is decoded.
constexpr std::uintmax_t MAX_SCREENSHOT_BYTES = 64u << 20;

constexpr int MIN_CARD_WIDTH = 700;
constexpr int MAX_CARD_WIDTH = 760;
constexpr int MIN_CARD_HEIGHT = 500;
constexpr int MAX_CARD_HEIGHT = 560;
constexpr int PATCH_HALF_LEFT = 10;   // the patch runs from centre - 10 ...
constexpr int PATCH_HALF_RIGHT = 11;  // ... up to but not including centre + 11
constexpr int PATCH_WIDTH = PATCH_HALF_LEFT + PATCH_HALF_RIGHT;
constexpr size_t SAFE_NAME_LENGTH = 40;

// Pillow's guard against decompression bombs: a card that claims more pixels is refused before it is decoded.
constexpr std::uint64_t MAX_SCREENSHOT_PIXELS = 2 * 89478485ull;

bool is_confirmed(const IconMatch& match) { return match.status == BADGE_CONFIRMED; }

std::string join(const std::vector<std::string>& entries) {
  std::string text;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += ", ";
    text += entries[i];
  }
  return text;
}

std::string percent_text(double confidence) {
  double scaled = confidence * 100.0;
  if (!std::isfinite(scaled)) throw ValueError("cannot round a confidence that is not a finite number");
  // The default rounding mode sends an exact half to the even neighbour. Printed from the double, so that a
  // whole number of any size keeps its digits; adding 0.0 drops the sign of a negative zero.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", std::nearbyint(scaled) + 0.0);
  return std::string(digits) + "%";
}

bool is_card_size(ImageSize size) {
  return size.width >= MIN_CARD_WIDTH && size.width <= MAX_CARD_WIDTH && size.height >= MIN_CARD_HEIGHT &&
         size.height <= MAX_CARD_HEIGHT;
}

// A card as read from its file: the size that its PNG header declares and, for a size that is accepted, the
// pixels as 8-bit BGR, the order of the templates.
struct Screenshot {
  ImageSize size;
  cv::Mat bgr;
};

// A screenshot is a PNG that the system wrote itself, so only the PNG decoder runs on it, and only once the
// header has shown a size that is accepted: memory stays bounded whatever the file claims. Every way a file
// can fail to be such an image becomes the same RecognitionError.
Screenshot read_screenshot(const fs::path& screenshot) {
  const std::string message = "无法读取截图：" + path_to_utf8(screenshot);
  try {
    std::string bytes = read_file(screenshot, MAX_SCREENSHOT_BYTES);
    const std::string unidentified = "cannot identify image file '" + path_to_utf8(screenshot) + "'";
    std::optional<ImageSize> size = read_png_size(bytes);
    if (!size || size->width <= 0 || size->height <= 0) throw ValueError(unidentified);
    const auto pixels = static_cast<std::uint64_t>(size->width) * static_cast<std::uint64_t>(size->height);
    if (pixels > MAX_SCREENSHOT_PIXELS) throw ValueError(decompression_bomb_message(pixels, MAX_SCREENSHOT_PIXELS));
    if (!is_card_size(*size)) return {*size, {}};
    cv::Mat image = decode_png(bytes, MAX_SCREENSHOT_PIXELS);
    if (image.empty()) throw ValueError(unidentified);
    return {*size, image};
  } catch (const Error&) {
    std::throw_with_nested(RecognitionError(message));
  }
}

std::string crop_name(const std::string& qq, int order, const std::string& candidate) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", order);
  return qq + "_" + number + "_" + _safe_filename(candidate.empty() ? "unknown" : candidate) + ".png";
}

bool is_name_breaker(char32_t c) {
  switch (c) {
    case U'\\':
    case U'/':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
      return true;
    default:
      return is_unicode_space(c);
  }
}

}  // namespace

std::vector<std::string> RecognitionResult::confirmed_names() const {
  std::vector<std::string> names;
  for (const IconMatch& match : matches) {
    if (is_confirmed(match) && std::find(names.begin(), names.end(), match.name) == names.end()) {
      names.push_back(match.name);
    }
  }
  return names;
}

int RecognitionResult::confirmed_count() const { return static_cast<int>(confirmed_names().size()); }

int RecognitionResult::pending_count() const {
  return static_cast<int>(
      std::count_if(matches.begin(), matches.end(), [](const IconMatch& m) { return !is_confirmed(m); }));
}

std::string RecognitionResult::icon_details() const {
  std::vector<std::string> entries = confirmed_names();
  if (int pending = pending_count(); pending > 0)
    entries.push_back("[另有" + std::to_string(pending) + "个图标待确认]");
  return join(entries);
}

std::string RecognitionResult::confidence_details() const {
  std::vector<std::string> entries;
  for (const IconMatch& match : matches) {
    const std::string& label = is_confirmed(match)        ? match.name
                               : !match.candidate.empty() ? match.candidate
                                                          : std::string(UNKNOWN_ICON_NAME);
    entries.push_back(label + "@" + percent_text(match.confidence));
  }
  return join(entries);
}

RecognitionService RecognitionService::from_default() {
  std::optional<fs::path> folder = find_template_folder();
  if (!folder) throw RecognitionError("找不到内置图标模板库");
  return RecognitionService(TemplateRepository(*folder));
}

IconMatch RecognitionService::_match_patch(const cv::Mat& patch, int order) const {
  return match_patch(_prepared, thresholds_of(_repository), patch, order);
}

RecognitionResult RecognitionService::recognise(const fs::path& screenshot, const std::string& qq,
                                                const fs::path& pending_dir) const {
  // OpenCV is linked into the program, so the image components are always available.
  // The card stays in BGR throughout: the resampler filters every channel on its own and the badge row
  // test looks only at each pixel's largest and smallest channel, so the channel order changes nothing
  // there, and the patches need BGR like the templates.
  Screenshot card = read_screenshot(screenshot);
  if (!is_card_size(card.size)) {
    return {.status = CARD_NOT_RECOGNISED,
            .error = "不支持的资料卡尺寸：" + std::to_string(card.size.width) + "x" + std::to_string(card.size.height)};
  }
  // Resampling a card that already has the canonical size would give back the same pixels.
  cv::Mat bgr = card.bgr.cols == CANONICAL_WIDTH && card.bgr.rows == CANONICAL_HEIGHT
                    ? card.bgr
                    : resize_bilinear(card.bgr, CANONICAL_WIDTH, CANONICAL_HEIGHT);
  std::vector<int> centers = detect_icon_centers(bgr);
  if (centers.empty()) return {.status = CARD_NEEDS_REVIEW, .error = "没有稳定检测到图标区域"};
  create_folders(pending_dir);

  std::vector<IconMatch> matches;
  int order = 0;
  for (int center : centers) {
    ++order;
    int left = std::max(0, center - PATCH_HALF_LEFT);
    int right = std::min(bgr.cols, center + PATCH_HALF_RIGHT);
    int top = std::min(ICON_TOP, bgr.rows);
    int bottom = std::min(ICON_BOTTOM, bgr.rows);
    if (right - left != PATCH_WIDTH || bottom - top != ICON_BOTTOM - ICON_TOP) continue;
    cv::Mat patch = bgr(cv::Range(top, bottom), cv::Range(left, right));
    IconMatch match = _match_patch(patch, order);
    if (!is_confirmed(match)) {
      write_png_file(patch, pending_dir / path_from_utf8(crop_name(qq, order, match.candidate)));
    }
    matches.push_back(std::move(match));
  }

  int confirmed = static_cast<int>(std::count_if(matches.begin(), matches.end(), is_confirmed));
  int pending = static_cast<int>(matches.size()) - confirmed;
  std::string status = confirmed == 0 ? CARD_NEEDS_REVIEW : pending == 0 ? CARD_DONE : CARD_PARTLY_CONFIRMED;
  return {.matches = std::move(matches), .status = std::move(status)};
}

std::string _safe_filename(const std::string& value) {
  std::u32string cleaned;
  bool in_run = false;
  for (char32_t c : utf8_to_u32(value)) {
    if (is_name_breaker(c)) {
      if (!in_run) cleaned += U'_';
      in_run = true;
    } else {
      cleaned += c;
      in_run = false;
    }
  }
  size_t first = cleaned.find_first_not_of(U"._");
  if (first == std::u32string::npos) return "unknown";
  size_t last = cleaned.find_last_not_of(U"._");
  std::u32string trimmed = cleaned.substr(first, last - first + 1).substr(0, SAFE_NAME_LENGTH);
  return u32_to_utf8(trimmed);
}

}  // namespace varnholt
