#include "varnholt/icon_recognition.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "recognition_fixtures.hpp"
#include "test_env.hpp"
#include "test_support.hpp"
#include "varnholt/paths.hpp"

namespace varnholt {
namespace {

namespace fs = std::filesystem;
using testing::paste;
using testing::shipped_template;
using testing::solid;
using testing::TempDir;
using testing::TestIcon;
using testing::write_bytes;
using testing::write_png;

const cv::Vec3b WHITE(255, 255, 255);

cv::Mat white_card(int width = CANONICAL_WIDTH, int height = CANONICAL_HEIGHT) { return solid(width, height, WHITE); }

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(path_to_utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

std::string summary(const RecognitionResult& result) {
  std::string names;
  for (const std::string& name : result.confirmed_names()) names += name + ";";
  return result.status + " | " + result.error + " | " + names + " | " + std::to_string(result.confirmed_count()) + "/" +
         std::to_string(result.pending_count()) + " | " + result.icon_details() + " | " + result.confidence_details();
}

// The smoke test's card: a white canonical card with the shipped yellow diamond at (413, 123).
TEST(RecognitionService, ShippedLibraryConfirmsTheSmokeTestCard) {
  TempDir dir;
  cv::Mat card = white_card();
  paste(card, shipped_template("yellow_diamond_01.png"), 413, 123);
  write_png(dir / "card.png", card);
  RecognitionService service = RecognitionService::from_default();
  RecognitionResult result = service.recognise(dir / "card.png", "52716049", dir / "pending");
  EXPECT_EQ(summary(result), "已完成 |  | 黄钻; | 1/0 | 黄钻 | 黄钻@100%");
  ASSERT_EQ(result.matches.size(), 1u);
  EXPECT_EQ(result.matches[0], (IconMatch{1, "黄钻", 1.0, "已确认", "黄钻"}));
  // Every badge confirmed: no crop, but the folder is made.
  EXPECT_EQ(files_in(dir / "pending"), std::vector<std::string>{});
}

TEST(RecognitionService, ShippedLibraryNamesEveryBadgeOfAFullRow) {
  TempDir dir;
  TemplateRepository repository(testing::source_root() / "resources" / "icon_templates");
  cv::Mat card = white_card();
  std::string expected;
  for (size_t i = 0; i < repository.templates().size() && i < 12; ++i) {
    paste(card, repository.templates()[i].image, 406 + 23 * static_cast<int>(i), 123);
    expected += repository.templates()[i].name + ";";
  }
  write_png(dir / "card.png", card);
  RecognitionResult result = RecognitionService(repository).recognise(dir / "card.png", "10001", dir / "pending");
  std::string names;
  for (const std::string& name : result.confirmed_names()) names += name + ";";
  EXPECT_EQ(result.status, "已完成");
  EXPECT_EQ(names, expected);
}

TEST(RecognitionService, CardSizeBoundsAreInclusive) {
  struct Case {
    int width, height;
    const char* outcome;
  };
  for (const Case& c : {Case{699, 534, "未识别 | 不支持的资料卡尺寸：699x534 |  | 0/0 |  | "},
                        Case{761, 534, "未识别 | 不支持的资料卡尺寸：761x534 |  | 0/0 |  | "},
                        Case{734, 561, "未识别 | 不支持的资料卡尺寸：734x561 |  | 0/0 |  | "},
                        Case{734, 499, "未识别 | 不支持的资料卡尺寸：734x499 |  | 0/0 |  | "},
                        Case{700, 500, "待人工复核 | 没有稳定检测到图标区域 |  | 0/0 |  | "},
                        Case{760, 560, "待人工复核 | 没有稳定检测到图标区域 |  | 0/0 |  | "},
                        Case{734, 534, "待人工复核 | 没有稳定检测到图标区域 |  | 0/0 |  | "}}) {
    TempDir dir;
    write_png(dir / "card.png", white_card(c.width, c.height));
    RecognitionResult result = RecognitionService::from_default().recognise(dir / "card.png", "1", dir / "pending");
    EXPECT_EQ(summary(result), c.outcome) << c.width << "x" << c.height;
    EXPECT_FALSE(fs::exists(dir / "pending"));
  }
}

TEST(RecognitionService, CardsOfOtherSizesAreResampledFirst) {
  TempDir dir;
  cv::Mat canonical = white_card();
  paste(canonical, shipped_template("yellow_diamond_01.png"), 413, 123);
  cv::Mat card;
  cv::resize(canonical, card, cv::Size(760, 553), 0, 0, cv::INTER_LINEAR);
  write_png(dir / "card.png", card);
  RecognitionResult result = RecognitionService::from_default().recognise(dir / "card.png", "1", dir / "pending");
  EXPECT_EQ(result.confirmed_names(), std::vector<std::string>{"黄钻"});
}

// A library of four plain icons and a copy of the yellow diamond under a second id, so that a yellow diamond
// badge ties and stays pending with the candidate "黄钻".
RecognitionService tied_library(const fs::path& folder) {
  cv::Mat diamond = shipped_template("yellow_diamond_01.png");
  testing::write_library(
      folder, {TestIcon{"red", "红", {shipped_template("red_diamond_01.png")}},
               TestIcon{"green", "绿", {shipped_template("green_diamond_01.png")}},
               TestIcon{"blue", "蓝", {shipped_template("blue_diamond_01.png")}}, TestIcon{"yellow", "黄钻", {diamond}},
               TestIcon{"yellow_copy", "黄钻副本", {diamond}}});
  return RecognitionService(TemplateRepository(folder));
}

cv::Mat card_with(const std::vector<std::string>& files) {
  cv::Mat card = white_card();
  for (size_t i = 0; i < files.size(); ++i)
    paste(card, shipped_template(files[i]), 410 + 25 * static_cast<int>(i), 123);
  return card;
}

TEST(RecognitionService, PendingBadgesLeaveLosslessCropsNamedByNumberOrderAndCandidate) {
  TempDir dir;
  RecognitionService service = tied_library(dir / "library");
  cv::Mat card =
      card_with({"red_diamond_01.png", "green_diamond_01.png", "blue_diamond_01.png", "yellow_diamond_01.png"});
  write_png(dir / "card.png", card);
  RecognitionResult result = service.recognise(dir / "card.png", "52716049", dir / "out" / u8"待确认图标");
  EXPECT_EQ(summary(result),
            "部分确认 |  | 红;绿;蓝; | 3/1 | 红, 绿, 蓝, [另有1个图标待确认] | 红@100%, 绿@100%, 蓝@100%, 黄钻@100%");
  EXPECT_EQ(result.matches[3], (IconMatch{4, "未知图标", 1.0, "待复核", "黄钻"}));
  EXPECT_EQ(files_in(dir / "out" / u8"待确认图标"), std::vector<std::string>{"52716049_04_黄钻.png"});
  cv::Mat crop = testing::read_png(dir / "out" / u8"待确认图标" / u8"52716049_04_黄钻.png");
  cv::Mat difference;
  cv::absdiff(crop, shipped_template("yellow_diamond_01.png"), difference);
  EXPECT_EQ(cv::countNonZero(difference.reshape(1)), 0);
}

TEST(RecognitionService, SameIconTwiceCountsTwiceForTheStatusAndOnceAsAName) {
  TempDir dir;
  write_png(dir / "card.png", card_with({"yellow_diamond_01.png", "yellow_diamond_01.png"}));
  RecognitionResult result = RecognitionService::from_default().recognise(dir / "card.png", "1", dir / "pending");
  EXPECT_EQ(summary(result), "已完成 |  | 黄钻; | 1/0 | 黄钻 | 黄钻@100%, 黄钻@100%");
}

TEST(RecognitionService, OnlyPendingBadgesNeedReviewWithoutError) {
  TempDir dir;
  RecognitionService service = tied_library(dir / "library");
  write_png(dir / "card.png", card_with({"yellow_diamond_01.png", "yellow_diamond_01.png"}));
  RecognitionResult result = service.recognise(dir / "card.png", "7", dir / "pending");
  EXPECT_EQ(summary(result), "待人工复核 |  |  | 0/2 | [另有2个图标待确认] | 黄钻@100%, 黄钻@100%");
  EXPECT_EQ(files_in(dir / "pending"), (std::vector<std::string>{"7_01_黄钻.png", "7_02_黄钻.png"}));

  // A second run into the same folder replaces crops of the same name and leaves others alone.
  write_bytes(dir / "pending" / u8"7_01_黄钻.png", "old");
  write_bytes(dir / "pending" / u8"7_03_旧.png", "old");
  service.recognise(dir / "card.png", "7", dir / "pending");
  EXPECT_EQ(files_in(dir / "pending"), (std::vector<std::string>{"7_01_黄钻.png", "7_02_黄钻.png", "7_03_旧.png"}));
  EXPECT_NE(testing::read_bytes(dir / "pending" / u8"7_01_黄钻.png"), "old");
}

// The PNG with an "eXIf" chunk after its header whose orientation tag is `orientation` (3: turned half a
// turn, 6: a quarter turn clockwise).
std::string with_orientation_tag(const std::string& png, int orientation) {
  const std::string tiff =
      std::string("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) + char(orientation) + std::string(6, '\0');
  const size_t after_header = 8 + 25;
  return png.substr(0, after_header) + testing::png_chunk("eXIf", tiff) + png.substr(after_header);
}

TEST(RecognitionService, ScreenshotsAreExaminedAsStoredWhateverTheirOrientationTag) {
  cv::Mat smoke_card = white_card();
  paste(smoke_card, shipped_template("yellow_diamond_01.png"), 413, 123);
  struct Case {
    cv::Mat card;
    int orientation;
    const char* outcome;
  };
  for (const Case& c : {Case{white_card(534, 734), 6, "未识别 | 不支持的资料卡尺寸：534x734 |  | 0/0 |  | "},
                        Case{smoke_card, 3, "已完成 |  | 黄钻; | 1/0 | 黄钻 | 黄钻@100%"}}) {
    TempDir dir;
    write_bytes(dir / "card.png", with_orientation_tag(testing::png_bytes(c.card), c.orientation));
    RecognitionResult result = RecognitionService::from_default().recognise(dir / "card.png", "1", dir / "pending");
    EXPECT_EQ(summary(result), c.outcome) << c.orientation;
  }
}

TEST(RecognitionService, CropNumbersHaveAtLeastTwoDigits) {
  TempDir dir;
  RecognitionService service = tied_library(dir / "library");
  write_png(dir / "card.png", card_with(std::vector<std::string>(10, "yellow_diamond_01.png")));
  RecognitionResult result = service.recognise(dir / "card.png", "7", dir / "pending");
  EXPECT_EQ(result.pending_count(), 10);
  std::vector<std::string> names = files_in(dir / "pending");
  EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
            (std::vector<std::string>{"7_09_黄钻.png", "7_10_黄钻.png"}));
}

TEST(RecognitionService, CardWithoutBadgeRowCreatesNothing) {
  TempDir dir;
  write_png(dir / "card.png", white_card());
  RecognitionResult result = RecognitionService::from_default().recognise(dir / "card.png", "1", dir / "pending");
  EXPECT_EQ(result, (RecognitionResult{.status = "待人工复核", .error = "没有稳定检测到图标区域"}));
  EXPECT_FALSE(fs::exists(dir / "pending"));
}

TEST(RecognitionService, UnreadableScreenshotsAreRecognitionErrors) {
  TempDir dir;
  std::string png = testing::png_bytes(white_card());
  write_bytes(dir / "empty.png", "");
  write_bytes(dir / "text.png", "hello");
  write_bytes(dir / "truncated.png", png.substr(0, png.size() / 2));
  write_bytes(dir / "huge.png", png);
  fs::resize_file(dir / "huge.png", std::uintmax_t{80} << 20);
  fs::create_directories(dir / "folder.png");
  // A small file whose header claims 30000 x 30000 pixels is refused before anything is decoded.
  std::string header = png.substr(16, 13);
  header.replace(0, 8, std::string("\x00\x00\x75\x30\x00\x00\x75\x30", 8));
  write_bytes(dir / "bomb.png", png.substr(0, 8) + testing::png_chunk("IHDR", header) +
                                    testing::png_chunk("IDAT", std::string(1000, '\0')));
  RecognitionService service = RecognitionService::from_default();
  struct Case {
    const char* name;
    std::string cause;  // "@" stands for the path
  };
  for (const Case& c : {
           Case{"missing.png", "FileNotFoundError: [Errno 2] No such file or directory: '@'"},
           Case{"empty.png", "ValueError: cannot identify image file '@'"},
           Case{"text.png", "ValueError: cannot identify image file '@'"},
           Case{"truncated.png", "ValueError: cannot identify image file '@'"},
           Case{"huge.png", "OSError: [Errno 27] File too large: '@'"},
           Case{"folder.png", testing::folder_open_error("@")},
           Case{"bomb.png",
                "ValueError: Image size (900000000 pixels) exceeds limit of 178956970 pixels, could be "
                "decompression bomb DOS attack."},
       }) {
    const std::string path = path_to_utf8(dir / c.name);
    std::string cause = c.cause;
    if (size_t at = cause.find('@'); at != std::string::npos) cause.replace(at, 1, path);
    try {
      service.recognise(dir / c.name, "1", dir / "pending");
      ADD_FAILURE() << c.name << " was read";
    } catch (const RecognitionError& error) {
      EXPECT_EQ(error_text(error), "RecognitionError: 无法读取截图：" + path);
      try {
        std::rethrow_if_nested(error);
        ADD_FAILURE() << c.name << " has no cause";
      } catch (const std::exception& nested) {
        EXPECT_EQ(error_text(nested), cause);
      }
    }
  }
  EXPECT_FALSE(fs::exists(dir / "pending"));
}

// `text` with every "{path}" and "{limit}" replaced.
std::string filled(std::string text, const std::string& path, const std::string& limit) {
  for (const auto& [mark, value] : {std::pair{std::string("{path}"), path}, std::pair{std::string("{limit}"), limit}}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
  }
  return text;
}

// A header is read field by field before its size is weighed, as image libraries read one: a header that no
// PNG can have is no image however large it claims to be, so the library skips it like any damaged file (one
// such file must not take the whole library down) and a screenshot is unreadable. Only a sound header over
// the limit is a decompression bomb.
TEST(ImageHeaders, AreCheckedBeforeTheSizeTheyDeclare) {
  const std::string card = testing::png_bytes(white_card());
  // The card with its header's size, bit depth or colour type changed and the header's checksum made anew.
  const auto with_header = [&](std::uint32_t side, char bit_depth, char colour_type) {
    std::string header = card.substr(16, 13);
    if (side != 0) {
      for (int i = 0; i < 4; ++i) header[i] = header[4 + i] = static_cast<char>(side >> (24 - 8 * i) & 0xFF);
    }
    header[8] = bit_depth;
    header[9] = colour_type;
    return card.substr(0, 8) + testing::png_chunk("IHDR", header) + card.substr(33);
  };
  const std::string bomb =
      "Image size (900000000 pixels) exceeds limit of {limit} pixels, could be decompression bomb DOS attack.";
  const std::string unreadable =
      "RecognitionError: 无法读取截图：{path} <- ValueError: cannot identify image file '{path}'";
  struct Case {
    const char* label;
    std::string bytes;
    std::string library;
    std::string screenshot;
  };
  for (const Case& c : {
           Case{"sound, under the limits", card, "2 templates", "待人工复核 没有稳定检测到图标区域"},
           Case{"sound, 30000 x 30000", with_header(30000, 8, 2), "DecompressionBombError: " + bomb,
                "RecognitionError: 无法读取截图：{path} <- ValueError: " + bomb},
           Case{"bit depth 3, under the limits", with_header(0, 3, 2), "1 templates", unreadable},
           Case{"bit depth 3, 30000 x 30000", with_header(30000, 3, 2), "1 templates", unreadable},
           Case{"colour type 5, 30000 x 30000", with_header(30000, 8, 5), "1 templates", unreadable},
       }) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string path = path_to_utf8(dir / "image.png");
    write_bytes(dir / "image.png", c.bytes);
    write_png(dir / "badge.png", shipped_template("yellow_diamond_01.png"));
    write_bytes(dir / "manifest.json", R"({"schema_version": 1, "icons": [
        {"id": "a", "name": "甲", "templates": ["badge.png", "image.png"]}]})");
    std::size_t loaded = 0;
    std::string library =
        testing::failure_chain_of([&] { loaded = TemplateRepository(dir.path()).templates().size(); });
    EXPECT_EQ(library.empty() ? std::to_string(loaded) + " templates" : library, filled(c.library, path, "4194304"));

    RecognitionResult result;
    std::string screenshot = testing::failure_chain_of(
        [&] { result = RecognitionService::from_default().recognise(dir / "image.png", "1", dir / "pending"); });
    EXPECT_EQ(screenshot.empty() ? result.status + " " + result.error : screenshot,
              filled(c.screenshot, path, "178956970"));
  }
}

TEST(RecognitionService, FailuresAfterTheChecksPassOn) {
  TempDir dir;
  RecognitionService service = tied_library(dir / "library");
  write_png(dir / "card.png", card_with({"yellow_diamond_01.png", "yellow_diamond_01.png"}));

  write_bytes(dir / "taken", "a file where the folder should be");
  EXPECT_THROW(service.recognise(dir / "card.png", "7", dir / "taken"), OSError);

  // The second crop cannot be written: the first stays.
  fs::create_directories(dir / "pending" / u8"7_02_黄钻.png");
  EXPECT_THROW(service.recognise(dir / "card.png", "7", dir / "pending"), OSError);
  EXPECT_TRUE(fs::is_regular_file(dir / "pending" / u8"7_01_黄钻.png"));
}

TEST(RecognitionResult, DerivedValuesFollowTheMatches) {
  struct Case {
    std::vector<IconMatch> matches;
    const char* details;
    const char* confidences;
  };
  for (const Case& c : {
           Case{{}, "", ""},
           Case{{{1, "甲", 0.125, "已确认", "甲"}, {2, "未知图标", 0.875, "待复核", "乙"}},
                "甲, [另有1个图标待确认]",
                "甲@12%, 乙@88%"},
           Case{{{1, "未知图标", 0.93, "未知", ""}, {2, "甲", 1.0, "已确认", "甲"}, {3, "甲", 0.905, "已确认", "甲"}},
                "甲, [另有1个图标待确认]",
                "未知图标@93%, 甲@100%, 甲@90%"},
           Case{{{1, "未知图标", 0.0, "未知", "丙"}, {2, "未知图标", 0.745, "待复核", "丁"}},
                "[另有2个图标待确认]",
                "丙@0%, 丁@74%"},
           // Whole numbers of any size, and no sign on a zero.
           Case{{{1, "甲", 1e17, "已确认", "甲"}, {2, "未知图标", -0.004, "未知", "乙"}},
                "甲, [另有1个图标待确认]",
                "甲@10000000000000000000%, 乙@0%"},
       }) {
    RecognitionResult result{.matches = c.matches, .status = "x"};
    EXPECT_EQ(result.icon_details(), c.details);
    EXPECT_EQ(result.confidence_details(), c.confidences);
  }
  EXPECT_EQ(RecognitionResult{}.status, "未识别");
}

TEST(SafeFilename, CleansDisplayNamesForFileNames) {
  struct Case {
    std::string value, expected;
  };
  for (const Case& c : {
           Case{"黄钻", "黄钻"},
           Case{"alpha/beta: gamma?", "alpha_beta_gamma"},
           Case{std::string(39, 'a') + " bb", std::string(39, 'a') + "_"},
           Case{"._ .*?_", "unknown"},
           Case{"", "unknown"},
           Case{"..黄钻__", "黄钻"},
           Case{"a..b", "a..b"},
           Case{"a\\b|c<d>e\"f", "a_b_c_d_e_f"},
           Case{"x\u3000\t\n\u00a0y", "x_y"},
           Case{"x\x1c\x1dy\x1f", "x_y"},
           Case{"_.a b._", "a_b"},
           Case{"a_/b", "a__b"},
           Case{repeat("钻", 45), repeat("钻", 40)},
       }) {
    EXPECT_EQ(_safe_filename(c.value), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace varnholt
