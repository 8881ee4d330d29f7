// Badge recognition on profile-card screenshots: the recognition service over one loaded template library,
// the card's result record and the naming of crop files. The capture worker builds one service per run (on
// the start-up thread) and calls recognise on its own thread; the smoke test does both on the main thread.
// This header also brings in the template library, the badge row geometry and the badge matching.
#pragma once

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "varnholt/badge_matching.hpp"
#include "varnholt/badge_row.hpp"
#include "varnholt/recognition_error.hpp"
#include "varnholt/status_words.hpp"
#include "varnholt/template_repository.hpp"

namespace varnholt {

// What recognise found on one card. A match is confirmed when its status is "已确认", pending otherwise.
struct RecognitionResult {
  std::vector<IconMatch> matches;  // one per examined badge, left to right
  std::string status = CARD_NOT_RECOGNISED;
  std::string error;  // why the card was not examined; empty whenever badges were examined

  bool operator==(const RecognitionResult&) const = default;

  // Derived from `matches` on every call.
  // The names of confirmed matches, each once, in the order of its first confirmed match.
  std::vector<std::string> confirmed_names() const;
  int confirmed_count() const;  // distinct confirmed names
  int pending_count() const;    // matches that are not confirmed, repeats included
  // The confirmed names and, with pending matches, "[另有N个图标待确认]", joined by ", ".
  std::string icon_details() const;
  // "label@NN%" per match, joined by ", "; the percentage rounds half to even. Throws ValueError for a
  // confidence that is no finite number.
  std::string confidence_details() const;
};

class RecognitionService {
 public:
  // Prepares the library's templates for matching here, once for every card the service recognises.
  explicit RecognitionService(TemplateRepository repository)
      : _repository(std::move(repository)), _prepared(_repository.templates()) {}

  // A service over the library that find_template_folder finds. Throws RecognitionError "找不到内置图标模板库"
  // when there is none, and every failure of the TemplateRepository constructor unchanged.
  static RecognitionService from_default();

  const TemplateRepository& repository() const { return _repository; }

  // Recognises the badges of the card PNG at `screenshot`. Returns "未识别" with "不支持的资料卡尺寸：WxH"
  // for a card outside 700..760 x 500..560 (told by its header, the pixels left undecoded) and "待人工复核"
  // with "没有稳定检测到图标区域" without a badge row (creating nothing in either case); otherwise creates
  // `pending_dir` and writes one PNG crop "<qq>_<order>_<candidate>.png" per unconfirmed badge, replacing a
  // file of that name. Throws RecognitionError "无法读取截图：<path>" (cause nested) when the file is
  // missing, unreadable, too large, declares more pixels than Pillow allows, or is no decodable PNG (other
  // image formats are refused undecoded); failures to create the folder or write a crop pass on as OSError.
  RecognitionResult recognise(const std::filesystem::path& screenshot, const std::string& qq,
                              const std::filesystem::path& pending_dir) const;

 private:
  IconMatch _match_patch(const cv::Mat& patch, int order) const;

  TemplateRepository _repository;
  PreparedTemplates _prepared;  // of _repository's templates
};

// A display name made fit for a file name: runs of \ / : * ? " < > | and white space become "_", dots and
// underscores are trimmed at both ends, at most 40 characters are kept, and nothing left gives "unknown".
std::string _safe_filename(const std::string& value);

}  // namespace varnholt
