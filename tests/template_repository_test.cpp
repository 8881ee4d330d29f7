/*
 * Checks how a template folder is found and how its manifest and images are loaded, using real
 * files in temporary folders. Loading errors come out of the TemplateRepository constructor, so
 * load_outcome folds the whole cause chain into one string, and load_manifest first puts a known
 * badge and the given manifest in place. Tests that go on to inspect the contents first require
 * "loaded", then construct a second repository on the same folder. Two tests read the resources in
 * the source tree instead, so they depend on what is shipped there.
 */
#include "varnholt/template_repository.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "recognition_fixtures.hpp"
#include "test_support.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/recognition_error.hpp"

namespace varnholt {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_bytes;
using testing::write_png;

// 21 wide and 27 high, with the colour in OpenCV's blue, green, red order, so this is a yellow.
const cv::Mat BADGE = testing::solid(21, 27, {20, 190, 250});

// "Kind: message" of the failure, followed by " <- " and each cause's, or "loaded".
std::string load_outcome(const fs::path& folder) {
  // The repository lives only inside the lambda; callers that need its contents must construct
  // their own.
  std::string failure = testing::failure_chain_of([&] { TemplateRepository repository(folder); });
  return failure.empty() ? "loaded" : failure;
}

// A folder with `manifest` and a valid "badge.png".
std::string load_manifest(const TempDir& dir, const std::string& manifest) {
  // The badge is rewritten on each call, so a manifest naming "badge.png" cannot fail for want of
  // an image. A second call on the same folder replaces the manifest.
  write_png(dir / "badge.png", BADGE);
  write_bytes(dir / "manifest.json", manifest);
  return load_outcome(dir.path());
}

// An empty object is enough for the folder search, which looks for the file and does not judge its
// contents; loading it would fail on the missing version.
void make_manifest(const fs::path& folder) { write_bytes(folder / "manifest.json", "{}"); }

TEST(FindTemplateFolder, DevelopmentBuildFindsTheShippedLibrary) {
  EXPECT_EQ(find_template_folder(), testing::source_root() / "resources" / "icon_templates");
}

// Each base folder is tried completely before the next one: "a/icon_templates" wins over
// "b/resources/icon_templates" although "resources" ranks first within a base.
TEST(FindTemplateFolder, TakesTheFirstCandidateHoldingAManifestFile) {
  struct Case {
    std::vector<std::string> manifests;  // relative to the temporary folder
    std::string expected;                // relative folder, or "-" for none
  };
  for (const Case& c : {
           Case{{"a/resources/icon_templates", "a/assets/icon_templates", "a/icon_templates"},
                "a/resources/icon_templates"},
           Case{{"a/assets/icon_templates", "a/icon_templates"}, "a/assets/icon_templates"},
           Case{{"a/icon_templates"}, "a/icon_templates"},
           Case{{"b/resources/icon_templates", "b/icon_templates"}, "b/resources/icon_templates"},
           Case{{"a/icon_templates", "b/resources/icon_templates"}, "a/icon_templates"},
           Case{{}, "-"},
       }) {
    // A new folder for each case keeps manifests of earlier cases from being found.
    TempDir dir;
    for (const std::string& folder : c.manifests) {
      fs::create_directories(dir / folder);
      make_manifest(dir / folder);
    }
    // An "icon_templates" folder without a manifest, and one whose "manifest.json" is a folder, do not count.
    fs::create_directories(dir / "0" / "resources" / "icon_templates");
    fs::create_directories(dir / "0" / "assets" / "icon_templates" / "manifest.json");
    // "0" comes first, so wrongly accepting either of its decoys would change the result of every
    // case.
    std::optional<fs::path> found = find_template_folder({dir / "0", dir / "a", dir / "b"});
    // Removing the temporary prefix and using forward slashes makes the result comparable on every
    // platform.
    EXPECT_EQ(found ? found->lexically_relative(dir.path()).generic_string() : "-", c.expected);
  }
}

// Ids, names and categories are trimmed, including the ideographic space U+3000; a numeric id
// becomes text and a missing category becomes empty. An entry yields one template for each of its
// files.
TEST(TemplateRepository, LoadsEntriesAndTemplatesInManifestOrder) {
  TempDir dir;
  write_png(dir / "one.png", BADGE);
  write_png(dir / "sub" / "two.png", testing::solid(30, 10, {0, 0, 0}));
  std::string text = load_manifest(dir, R"({"schema_version": 1, "icons": [
      {"id": " crown ", "name": "\u3000皇冠 ", "category": " 会员", "templates": ["one.png", "sub/two.png"]},
      {"id": 7, "name": "七", "templates": ["one.png"]},
      {"id": "crown", "name": "皇冠乙", "templates": ["one.png"]}], "extra": [1, 2]})");
  ASSERT_EQ(text, "loaded");
  TemplateRepository repository(dir.path());
  std::string listed;
  for (const Template& item : repository.templates()) {
    // The size is written as width x height x channels, and cv::Mat keeps the width in cols.
    listed += item.icon_id + "|" + item.name + "|" + item.category + "|" + std::to_string(item.image.cols) + "x" +
              std::to_string(item.image.rows) + "x" + std::to_string(item.image.channels()) + " ";
  }
  EXPECT_EQ(listed, "crown|皇冠|会员|21x27x3 crown|皇冠|会员|30x10x3 7|七||21x27x3 crown|皇冠乙||21x27x3 ");
  // Three entries but two icons: the count is of distinct ids, and "crown" occurs twice.
  EXPECT_EQ(repository.icon_count(), 2);
  EXPECT_EQ(repository.folder(), dir.path());
  // Members the loader has no use for stay available in the parsed manifest.
  EXPECT_EQ(repository.manifest()["extra"].dump(), "[1,2]");
  EXPECT_EQ(repository.templates()[0].image.at<cv::Vec3b>(0, 0), cv::Vec3b(20, 190, 250));
}

// Only the last file of entry "e" survives. The bad entries and files around it are passed over
// without failing the load, because one usable template remains.
TEST(TemplateRepository, SkipsEntriesWithoutIdOrNameAndFilesThatDoNotDecode) {
  TempDir dir;
  write_bytes(dir / "text.png", "not an image at all");
  write_bytes(dir / "empty.png", "");
  std::string png = testing::png_bytes(BADGE);
  // Half of the bytes keep the PNG signature, so this file looks like an image until it is
  // decoded.
  write_bytes(dir / "truncated.png", png.substr(0, png.size() / 2));
  fs::create_directories(dir / "folder.png");
  // Far larger than any badge image may be: refused before it is read.
  write_bytes(dir / "huge.png", png);
  // Growing the file to 40 MiB leaves a complete PNG at its front, so its size is the reason to
  // refuse it. If it were accepted, two templates would be loaded instead of one.
  fs::resize_file(dir / "huge.png", std::uintmax_t{40} << 20);
  std::string text = load_manifest(dir, R"({"schema_version": 1, "icons": [
      {"id": "a", "name": "  ", "templates": ["badge.png"]},
      {"id": "", "name": "乙", "templates": ["badge.png"]},
      {"name": "丙", "templates": ["badge.png"]},
      {"id": "d", "name": "丁"},
      {"id": "e", "name": "戊", "templates": ["missing.png", "text.png", "empty.png", "truncated.png",
                                             "folder.png", "huge.png", "bad\u0000name.png", "badge.png"]}]})");
  ASSERT_EQ(text, "loaded");
  TemplateRepository repository(dir.path());
  // Stops the test here on a mismatch, since the next line indexes the first template.
  ASSERT_EQ(repository.templates().size(), 1u);
  EXPECT_EQ(repository.templates()[0].name, "戊");
}

// Refused from the header, whatever its shape, before any decoder allocates for it.
TEST(TemplateRepository, ATemplateOverThePixelLimitIsADecompressionBomb) {
  // Byte offsets used below: the signature takes 0 to 7, the IHDR length and type 8 to 15, its 13
  // data bytes 16 to 28 and its checksum 29 to 32.
  const std::string png = testing::png_bytes(BADGE);
  // The limit of 4194304 is 2048 x 2048. The narrow shapes have 5242880 pixels, over the limit
  // although one side is only 5.
  for (auto [width, height] : {std::pair{4096u, 4096u}, std::pair{1u << 20, 5u}, std::pair{5u, 1u << 20},
                               std::pair{1'000'001u, 1'000'001u}}) {
    std::string header = png.substr(16, 13);
    for (int i = 0; i < 4; ++i) {
      // PNG stores both sizes as big-endian 32-bit numbers: 4096 is 0x1000 and becomes the bytes
      // 00 00 10 00.
      header[i] = static_cast<char>(width >> (24 - 8 * i) & 0xFF);
      header[4 + i] = static_cast<char>(height >> (24 - 8 * i) & 0xFF);
    }
    TempDir dir;
    // The whole IHDR chunk is replaced, not just its sizes, because its checksum covers them.
    write_bytes(dir / "big.png", png.substr(0, 8) + testing::png_chunk("IHDR", header) + png.substr(33));
    std::string outcome = load_manifest(dir, R"({"schema_version": 1, "icons": [
        {"id": "a", "name": "甲", "templates": ["badge.png", "big.png"]}]})");
    // Unlike a file that does not decode, this one fails the whole load, even after "badge.png"
    // was listed. The product needs 64 bits: 1000001 squared is 1000002000001.
    EXPECT_EQ(outcome, "DecompressionBombError: Image size (" + std::to_string(std::uint64_t{width} * height) +
                           " pixels) exceeds limit of 4194304 pixels, could be decompression bomb DOS attack.")
        << width << " x " << height;
  }
}

// "ab" stands for the two files "a" and "b", and the object contributes its key "badge.png", which
// makes three templates.
TEST(TemplateRepository, WalksTextsByCharactersAndObjectsByKeys) {
  TempDir dir;
  write_png(dir / "a", BADGE);
  write_png(dir / "b", BADGE);
  ASSERT_EQ(load_manifest(dir, R"({"schema_version": 1, "icons": [
      {"id": "x", "name": "甲", "templates": "ab"},
      {"id": "y", "name": "乙", "templates": {"badge.png": 0}}]})"),
            "loaded");
  EXPECT_EQ(TemplateRepository(dir.path()).templates().size(), 3u);
}

// Missing members take the defaults of the first case. Values are not clamped to 0..1, and a text
// beyond the range of a double becomes infinity or zero instead of failing.
TEST(TemplateRepository, ThresholdsComeFromNumbersNumericTextsAndBooleans) {
  struct Case {
    std::string members;
    double auto_threshold, review_threshold, minimum_margin;
  };
  for (const Case& c : {
           Case{"", 0.9, 0.75, 0.04},
           Case{R"("auto_threshold": "0.8")", 0.8, 0.75, 0.04},
           Case{R"("auto_threshold": " 0.8\n", "review_threshold": "\u30001e-1", "minimum_margin": "-.5")", 0.8, 0.1,
                -0.5},
           Case{R"("auto_threshold": true, "review_threshold": false, "minimum_margin": 2)", 1.0, 0.0, 2.0},
           Case{R"("auto_threshold": 1.5, "review_threshold": 0.95, "minimum_margin": "+3.")", 1.5, 0.95, 3.0},
           Case{R"("auto_threshold": "1e999", "review_threshold": "-1e-999")", HUGE_VAL, -0.0, 0.04},
       }) {
    TempDir dir;
    // The closing brace is left off so that members can be appended; it is added when the manifest
    // is written.
    std::string manifest = R"({"schema_version": 1, "icons": [{"id": "a", "name": "甲", "templates": ["badge.png"]}])";
    if (!c.members.empty()) manifest += ", " + c.members;
    ASSERT_EQ(load_manifest(dir, manifest + "}"), "loaded") << c.members;
    TemplateRepository repository(dir.path());
    EXPECT_EQ(repository.auto_threshold(), c.auto_threshold) << c.members;
    EXPECT_EQ(repository.review_threshold(), c.review_threshold) << c.members;
    EXPECT_EQ(repository.minimum_margin(), c.minimum_margin) << c.members;
  }
}

TEST(TemplateRepository, FailuresGiveTheirKindAndMessageInOrder) {
  // A loadable entry, spliced into the cases that must get past the empty-library check.
  const std::string icon = R"({"id": "a", "name": "甲", "templates": ["badge.png"]})";
  struct Case {
    std::string manifest;
    std::string outcome;
  };
  for (const Case& c : {
           Case{"[1, 2]", "TypeError: the template manifest must hold a JSON object, not 'list'"},
           Case{R"({"icons": [)" + icon + "]}", "RecognitionError: 图标模板清单版本不受支持"},
           Case{R"({"schema_version": "1", "icons": 5})", "RecognitionError: 图标模板清单版本不受支持"},
           Case{R"({"schema_version": 2})", "RecognitionError: 图标模板清单版本不受支持"},
           Case{R"({"schema_version": null})", "RecognitionError: 图标模板清单版本不受支持"},
           Case{R"({"schema_version": 1.0})", "RecognitionError: 图标模板库为空或全部损坏"},
           Case{R"({"schema_version": true, "icons": ""})", "RecognitionError: 图标模板库为空或全部损坏"},
           Case{R"({"schema_version": 1, "icons": {}})", "RecognitionError: 图标模板库为空或全部损坏"},
           Case{R"({"schema_version": 1, "icons": [{"id": "a", "name": "甲", "templates": []}]})",
                "RecognitionError: 图标模板库为空或全部损坏"},
           Case{R"({"schema_version": 1, "icons": null})", "TypeError: 'NoneType' object is not iterable"},
           Case{R"({"schema_version": 1, "icons": 5})", "TypeError: 'int' object is not iterable"},
           Case{R"({"schema_version": 1, "icons": "ab"})", "TypeError: an icon entry must be a JSON object, not 'str'"},
           Case{R"({"schema_version": 1, "icons": [)" + icon + R"(, 3]})",
                "TypeError: an icon entry must be a JSON object, not 'int'"},
           Case{R"({"schema_version": 1, "icons": [{"id": "a", "name": "甲", "templates": true}]})",
                "TypeError: 'bool' object is not iterable"},
           // The thresholds are converted only after a template has loaded.
           Case{R"({"schema_version": 1, "auto_threshold": null})", "RecognitionError: 图标模板库为空或全部损坏"},
           Case{R"({"schema_version": 1, "auto_threshold": null, "icons": [)" + icon + "]}",
                "TypeError: float() argument must be a string or a real number, not 'NoneType'"},
           Case{R"({"schema_version": 1, "review_threshold": [], "icons": [)" + icon + "]}",
                "TypeError: float() argument must be a string or a real number, not 'list'"},
           Case{R"({"schema_version": 1, "minimum_margin": "0x10", "icons": [)" + icon + "]}",
                "ValueError: could not convert string to float: '0x10'"},
           Case{R"({"schema_version": 1, "auto_threshold": "", "icons": [)" + icon + "]}",
                "ValueError: could not convert string to float: ''"},
       }) {
    TempDir dir;
    EXPECT_EQ(load_manifest(dir, c.manifest), c.outcome) << c.manifest;
  }
}

TEST(TemplateRepository, UnreadableManifestIsARecognitionErrorWithItsCause) {
  TempDir dir;
  // Calls load_outcome directly because load_manifest would create the missing file.
  EXPECT_EQ(load_outcome(dir.path()), "RecognitionError: 无法读取图标模板清单：[Errno 2] No such file or directory: '" +
                                          path_to_utf8(dir / "manifest.json") +
                                          "' <- FileNotFoundError: [Errno 2] No such file or directory: '" +
                                          path_to_utf8(dir / "manifest.json") + "'");

  const std::string bom_error = "Unexpected UTF-8 BOM: line 1 column 1 (char 0)";
  EXPECT_EQ(load_manifest(dir, "\xEF\xBB\xBF{\"schema_version\": 1}"),
            "RecognitionError: 无法读取图标模板清单：" + bom_error + " <- ValueError: " + bom_error);

  std::string outcome = load_manifest(dir, R"({"schema_version": 1,)");
  const std::string prefix = "RecognitionError: 无法读取图标模板清单：[json.exception.parse_error.101] parse error";
  // Only the start is compared; the rest is the JSON library's own description of the position.
  EXPECT_EQ(outcome.substr(0, prefix.size()), prefix);
  EXPECT_NE(outcome.find(" <- ValueError: [json.exception.parse_error.101]"), std::string::npos);

  // A number beyond the range of a double is a complaint of the reader like any other.
  const std::string overflow = "[json.exception.out_of_range.406] number overflow parsing '1e400'";
  // The parser refuses the bare number, although the text "1e999" is accepted as a threshold.
  EXPECT_EQ(load_manifest(dir, R"({"schema_version": 1, "x": 1e400})"),
            "RecognitionError: 无法读取图标模板清单：" + overflow + " <- ValueError: " + overflow);

  // The file has to go first, since a folder cannot be created under a name already taken by a
  // file.
  fs::remove(dir / "manifest.json");
  fs::create_directories(dir / "manifest.json");
  // The error number depends on the platform, so the check ends at "[Errno". That prefix takes 57
  // bytes (18 + 33 + 6, with three for each Chinese character), which fits into the 60 kept.
  EXPECT_EQ(load_outcome(dir.path()).substr(0, 60).find("RecognitionError: 无法读取图标模板清单：[Errno"), 0u);
}

// The byte FF never occurs in UTF-8. This error stands at the head of the chain, not wrapped in a
// RecognitionError like the other unreadable manifests.
TEST(TemplateRepository, ManifestBytesThatAreNotUtf8FailWithADecodingError) {
  TempDir dir;
  std::string outcome = load_manifest(dir, "{\"schema_version\": 1, \"x\": \"\xFF\"}");
  EXPECT_EQ(outcome.substr(0, 20), "UnicodeDecodeError: ");
}

TEST(TemplateRepository, ShippedLibraryLoadsWithItsYellowDiamond) {
  TemplateRepository repository(testing::source_root() / "resources" / "icon_templates");
  // A lower bound lets the library grow without changing the test.
  EXPECT_GE(repository.icon_count(), 10);
  EXPECT_EQ(repository.auto_threshold(), 0.9);
  EXPECT_EQ(repository.review_threshold(), 0.75);
  EXPECT_EQ(repository.minimum_margin(), 0.04);
  auto diamond = std::find_if(repository.templates().begin(), repository.templates().end(),
                              [](const Template& item) { return item.name == "黄钻"; });
  // Must hold before the iterator is dereferenced below.
  ASSERT_NE(diamond, repository.templates().end());
  EXPECT_EQ(diamond->image.size(), cv::Size(21, 27));
}

}  // namespace
}  // namespace varnholt
