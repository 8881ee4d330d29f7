// The icon template library shipped beside the program: the folder "icon_templates" with "manifest.json"
// and the template images it names, its search over the resource roots, and its immutable loaded form.
// Built by the recognition service (on the start-up thread in a batch); read-only afterwards, so any
// thread may read it.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace varnholt {

// One loaded template file. `image` is 8-bit BGR (CV_8UC3) at its stored size; nobody writes to it.
struct Template {
  std::string icon_id;
  std::string name;
  std::string category;
  cv::Mat image;
};

// The first of root/"resources"/"icon_templates", root/"assets"/"icon_templates" and root/"icon_templates",
// over resource_roots() in order, that holds a regular file "manifest.json"; no value when none does. The
// manifest is not opened.
std::optional<std::filesystem::path> find_template_folder();
// The same search over the given roots, in order.
std::optional<std::filesystem::path> find_template_folder(const std::vector<std::filesystem::path>& roots);

class TemplateRepository {
 public:
  // Loads folder/"manifest.json" and every template it lists. Stops at the first failure, in this order:
  // RecognitionError "无法读取图标模板清单：<reason>" for a missing, unreadable or too large file (cause
  // nested); UnicodeDecodeError for bytes that are not UTF-8; the same RecognitionError for text that is
  // no JSON (nesting deeper than MAX_JSON_DEPTH included) or starts with a byte-order mark; TypeError for a
  // top level that is no object; RecognitionError "图标模板清单版本不受支持" unless "schema_version" equals
  // 1; TypeError for an "icons" element that is no object or "icons"/"templates" that cannot be walked;
  // DecompressionBombError, the image decoder's own kind, for a template PNG whose sound header declares
  // more than 2048 x 2048 pixels (not decoded); RecognitionError "图标模板库为空或全部损坏"; ValueError or
  // TypeError for a threshold that is no number. Entries without id or name and template files that cannot
  // be read or are no decodable PNG (another image format, or a header with fields PNG does not allow,
  // whatever size it claims) are skipped silently. Files with the same content are decoded once and share
  // their pixels.
  explicit TemplateRepository(const std::filesystem::path& folder);

  const std::filesystem::path& folder() const { return _folder; }
  const nlohmann::ordered_json& manifest() const { return *_manifest; }
  // In load order: manifest entries in order, each entry's files in order. Never empty.
  const std::vector<Template>& templates() const { return _templates; }
  double auto_threshold() const { return _auto_threshold; }
  double review_threshold() const { return _review_threshold; }
  double minimum_margin() const { return _minimum_margin; }

  // The number of distinct icon ids among the loaded templates.
  int icon_count() const;

 private:
  std::filesystem::path _folder;
  std::shared_ptr<const nlohmann::ordered_json> _manifest;
  std::vector<Template> _templates;
  double _auto_threshold = 0.9;
  double _review_threshold = 0.75;
  double _minimum_margin = 0.04;
};

}  // namespace varnholt
