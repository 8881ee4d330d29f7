#include "varnholt/workbook_export.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "batch_files.hpp"
#include "test_env.hpp"
#include "test_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/image_size.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/png_file.hpp"
#include "varnholt/result_store.hpp"

namespace varnholt {
namespace {

using nlohmann::json;
using testing::TempDir;
namespace fs = std::filesystem;

json read_workbook(const fs::path& workbook, const fs::path& scratch) { return testing::read_workbook(workbook, scratch); }

void write_png(const fs::path& path, int width, int height) {
  fs::create_directories(path.parent_path());
  cv::Mat image(height, width, CV_8UC3, cv::Scalar(200, 120, 40));
  write_png_file(image, path);
}

std::shared_ptr<const CaptureResult> stored(CaptureResult result) {
  return std::make_shared<const CaptureResult>(std::move(result));
}

// One cell as a short line: type and value, number format, font, fill, alignment.
std::string describe(const json& cell) {
  std::string line = cell["type"].get<std::string>() + ":";
  line += cell["value"].is_null()     ? "-"
          : cell["value"].is_string() ? cell["value"].get<std::string>()
                                      : cell["value"].dump();
  line += " " + cell["number_format"].get<std::string>();
  line += " " + cell["font"]["name"].get<std::string>();
  if (cell["font"]["bold"].get<bool>()) line += " bold";
  if (!cell["font"]["color"].is_null()) line += " " + cell["font"]["color"].get<std::string>();
  if (!cell["fill"]["type"].is_null()) {
    line += " fill=" + cell["fill"]["type"].get<std::string>() + "/" + cell["fill"]["color"].get<std::string>();
  }
  auto text_or_dash = [](const json& value) { return value.is_null() ? std::string("-") : value.get<std::string>(); };
  line += " " + text_or_dash(cell["horizontal"]) + "/" + text_or_dash(cell["vertical"]);
  if (cell["wrap"].get<bool>()) line += " wrap";
  for (const auto& side : cell["border"]) {
    if (!side.is_null()) line += " border";
  }
  return line;
}

class WorkbookExport : public ::testing::Test {
 protected:
  fs::path xlsx_path() const { return dir_ / u8"Varnholt清单_含图片.xlsx"; }
  fs::path temporary_path() const { return dir_ / u8"Varnholt清单_含图片.tmp.xlsx"; }
  fs::path screenshot(const std::string& name) const { return dir_ / "screenshots" / name; }
  json read(const fs::path& workbook) const { return read_workbook(workbook, dir_.path()); }

  TempDir dir_;
};

std::vector<std::string> described_row(const json& facts, int row) {
  std::vector<std::string> cells;
  for (const auto& cell : facts["rows"][row]) cells.push_back(describe(cell));
  return cells;
}

// "col+offset row+offset -> col+offset row+offset" of the image's two corners, offsets in EMU (9525 a pixel).
std::string describe_anchor(const json& image) {
  auto marker = [](const json& m) {
    return std::to_string(m["col"].get<int>()) + "+" + std::to_string(m["col_off"].get<std::int64_t>()) + " " +
           std::to_string(m["row"].get<int>()) + "+" + std::to_string(m["row_off"].get<std::int64_t>());
  };
  return marker(image["from"]) + " -> " + marker(image["to"]);
}

TEST_F(WorkbookExport, LaysOutTheSheetWithATitleRowAndOneRowPerStoredResult) {
  ResultMap results;
  results["10001"] = stored({.index = 1, .qq = "10001", .status = "个人资料已截图"});
  results["10003"] = stored({.index = 3, .qq = "10003", .status = "未找到相关资料"});

  EXPECT_EQ(write_workbook(xlsx_path(), {"10001", "10002", "10003"}, results), xlsx_path());

  EXPECT_FALSE(fs::exists(temporary_path()));
  const json facts = read(xlsx_path());
  EXPECT_EQ(facts["sheets"], json::parse(R"(["截图清单"])"));
  EXPECT_EQ(facts["properties"], json::parse(R"({"title": "Varnholt清单", "subject": "QQ 资料卡本地截图",
      "creator": "Varnholt", "description": "截图只来自本机 QQ 可见资料窗口"})"));
  EXPECT_EQ(facts["freeze_panes"], "A2");
  EXPECT_EQ(facts["show_grid_lines"], false);
  EXPECT_EQ(facts["print_grid_lines"], nullptr);
  EXPECT_EQ(facts["default_row_height"], 22.0);
  EXPECT_EQ(facts["auto_filter"], "A1:K3");
  EXPECT_EQ(facts["max_row"], 3);
  EXPECT_EQ(facts["max_column"], 11);
  // Excel stores widths with the cell padding: 8 characters are kept as 8.7109375.
  EXPECT_EQ(facts["column_widths"], json::parse(R"({"A": 8.7109375, "B": 16.7109375, "C": 22.7109375,
      "D": 62.7109375, "E": 12.7109375, "F": 12.7109375, "G": 18.7109375, "H": 70.7109375, "I": 38.7109375,
      "J": 45.7109375, "K": 27.7109375})"));
  EXPECT_EQ(facts["row_heights"], json::parse(R"({"1": 30.0, "2": 22.0, "3": 22.0})"));
  const std::string title_style = " General Calibri bold FFFFFFFF fill=solid/FF2F75B5 center/center";
  EXPECT_EQ(
      described_row(facts, 0),
      (std::vector<std::string>{"s:序号" + title_style, "s:QQ号" + title_style, "s:查询结果" + title_style,
                                "s:已点亮图标全明细" + title_style, "s:已确认数量" + title_style,
                                "s:待确认数量" + title_style, "s:识别状态" + title_style, "s:资料截图" + title_style,
                                "s:备注" + title_style, "s:错误原因" + title_style, "s:查询时间" + title_style}));
  EXPECT_EQ(facts["rows"][1][1]["value"], "10001");
  EXPECT_EQ(facts["rows"][2][1]["value"], "10003");
  EXPECT_TRUE(facts["images"].empty());
}

TEST_F(WorkbookExport, WritesEveryColumnOfAResultInItsFormat) {
  ResultMap results;
  results["012345678901"] = stored({.index = 7,
                                    .qq = "012345678901",
                                    .status = "个人资料已截图",
                                    .screenshot_file = "012345678901.png",
                                    .screenshot_path = "",
                                    .remark = "资料卡已打开",
                                    .error = "",
                                    .checked_at = "2026-12-20T19:05:00+08:00",
                                    .icon_details = "黄钻、会员",
                                    .icon_confidence_details = "黄钻 0.98",
                                    .confirmed_icon_count = 2,
                                    .pending_icon_count = 1,
                                    .recognition_status = "部分确认",
                                    .recognition_error = ""});

  write_workbook(xlsx_path(), {"012345678901"}, results);

  const std::string body = " Microsoft YaHei UI";
  EXPECT_EQ(described_row(read(xlsx_path()), 1), (std::vector<std::string>{
                                                     "n:7 General" + body + " center/center",
                                                     "s:012345678901 @" + body + " center/center",
                                                     "s:个人资料已截图 General" + body + " FF16803A center/center wrap",
                                                     "s:黄钻、会员 General" + body + " -/top wrap",
                                                     "n:2 General" + body + " center/center",
                                                     "n:1 General" + body + " center/center",
                                                     "s:部分确认 General" + body + " FFA15C00 center/center wrap",
                                                     "s:无截图 General" + body + " FF7F8C8D center/center",
                                                     "s:资料卡已打开 General" + body + " -/top wrap",
                                                     "n:- General" + body + " -/top wrap",
                                                     "s:2026-12-20T19:05:00+08:00 General" + body + " -/top wrap",
                                                 }));
}

TEST_F(WorkbookExport, ColoursStatusesAndJoinsErrors) {
  struct Case {
    std::string status;
    std::string recognition_status;
    std::string error;
    std::string recognition_error;
    std::string expected;  // colour of C, colour of G, text of J
  };
  const std::vector<Case> cases = {
      {"查询失败", "未识别", "QQAutomationError: 未找到可打开的个人资料结果", "",
       "FFC62828 FFC62828 QQAutomationError: 未找到可打开的个人资料结果"},
      {"群资料，非个人QQ", "已完成", "", "", "FFA15C00 FF16803A -"},
      {"未找到相关资料", "待人工复核", "", "没有稳定检测到图标区域", "FFA15C00 FFA15C00 没有稳定检测到图标区域"},
      {"个人资料已截图", "部分确认", "a", "b", "FF16803A FFA15C00 a；b"},
      {"别的结果", "别的状态", "", "", "FF16803A FFA15C00 -"},
  };
  std::vector<std::string> numbers;
  ResultMap results;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string qq = std::to_string(20001 + i);
    numbers.push_back(qq);
    results[qq] = stored({.index = static_cast<std::int64_t>(i + 1),
                          .qq = qq,
                          .status = cases[i].status,
                          .error = cases[i].error,
                          .recognition_status = cases[i].recognition_status,
                          .recognition_error = cases[i].recognition_error});
  }

  write_workbook(xlsx_path(), numbers, results);

  const json facts = read(xlsx_path());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const json& row = facts["rows"][i + 1];
    const json& errors = row[9]["value"];
    EXPECT_EQ(row[2]["font"]["color"].get<std::string>() + " " + row[6]["font"]["color"].get<std::string>() + " " +
                  (errors.is_null() ? "-" : errors.get<std::string>()),
              cases[i].expected)
        << cases[i].status << " / " << cases[i].recognition_status;
  }
}

TEST_F(WorkbookExport, ScalesEachScreenshotIntoItsOwnRow) {
  struct Case {
    int width;
    int height;
    std::string qq;
    std::vector<std::int64_t> ext;  // EMU: 9525 per pixel
    std::string anchor;
    double row_height;
  };
  // x_offset centres the image in a 480 pixel band (108 px = 1028700 EMU), at least 4 px (38100); y_offset is
  // 5 px (47625). Every image ends inside its own row.
  const std::vector<Case> cases = {
      {600, 800, "12345", {2500313, 3333750}, "7+1028700 1+47625 -> 7+3529013 1+3381375", 271.5},
      {300, 200, "22222", {2857500, 1905000}, "7+857250 2+47625 -> 7+3714750 2+1952625", 159.0},
      {1000, 100, "33333", {4572000, 457200}, "7+38100 3+47625 -> 7+4610100 3+504825", 45.0},
      {2000, 10, "44444", {4572000, 22860}, "7+38100 4+47625 -> 7+4610100 4+70485", 24.0},
      {734, 534, "55555", {4572000, 3326223}, "7+38100 5+47625 -> 7+4610100 5+3373848", 270.9073569482289},
  };
  std::vector<std::string> numbers;
  ResultMap results;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path image = screenshot(cases[i].qq + ".png");
    write_png(image, cases[i].width, cases[i].height);
    numbers.push_back(cases[i].qq);
    results[cases[i].qq] = stored({.index = static_cast<std::int64_t>(i + 1),
                                   .qq = cases[i].qq,
                                   .status = "个人资料已截图",
                                   .screenshot_path = path_to_utf8(image)});
  }

  write_workbook(xlsx_path(), numbers, results);

  const json facts = read(xlsx_path());
  ASSERT_EQ(facts["images"].size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const json& image = facts["images"][i];
    SCOPED_TRACE(cases[i].qq);
    EXPECT_EQ(image["kind"], "TwoCellAnchor");
    EXPECT_EQ(image["edit_as"], nullptr);  // moves and sizes with its cells
    EXPECT_EQ(image["pixels"], json::array({cases[i].width, cases[i].height}));
    EXPECT_EQ(image["ext"], json(cases[i].ext));
    EXPECT_EQ(describe_anchor(image), cases[i].anchor);
    EXPECT_EQ(image["description"], "QQ " + cases[i].qq + " 资料截图");
    EXPECT_EQ(facts["row_heights"][std::to_string(i + 2)], cases[i].row_height);
    EXPECT_EQ(facts["rows"][i + 1][7]["value"], nullptr);
  }
}

TEST_F(WorkbookExport, ShowsNoScreenshotForAMissingFileAnEmptyPathOrAFolder) {
  write_png(screenshot("30001.png"), 100, 100);
  fs::remove(screenshot("30001.png"));
  fs::create_directories(screenshot("30003.png"));
  ResultMap results;
  results["30001"] = stored({.index = 1,
                             .qq = "30001",
                             .status = "个人资料已截图",
                             .screenshot_path = path_to_utf8(screenshot("30001.png"))});
  results["30002"] = stored({.index = 2, .qq = "30002", .status = "查询失败", .screenshot_path = ""});
  results["30003"] = stored({.index = 3,
                             .qq = "30003",
                             .status = "个人资料已截图",
                             .screenshot_path = path_to_utf8(screenshot("30003.png"))});

  write_workbook(xlsx_path(), {"30001", "30002", "30003"}, results);

  const json facts = read(xlsx_path());
  EXPECT_TRUE(facts["images"].empty());
  EXPECT_EQ(facts["row_heights"], json::parse(R"({"1": 30.0, "2": 22.0, "3": 22.0, "4": 22.0})"));
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(describe(facts["rows"][row][7]), "s:无截图 General Microsoft YaHei UI FF7F8C8D center/center");
  }
}

TEST_F(WorkbookExport, WritesTheTitleRowAloneWithoutAutofilterForAStoreWithoutResults) {
  ResultMap results;
  results["40009"] = stored({.index = 9, .qq = "40009", .status = "个人资料已截图"});

  EXPECT_EQ(write_workbook(xlsx_path(), {"40001"}, results), xlsx_path());

  const json facts = read(xlsx_path());
  EXPECT_EQ(facts["max_row"], 1);
  EXPECT_EQ(facts["auto_filter"], nullptr);
  EXPECT_EQ(facts["rows"][0][0]["value"], "序号");
}

TEST_F(WorkbookExport, RepeatsTheRowOfANumberListedTwice) {
  ResultMap results;
  results["50001"] = stored({.index = 1, .qq = "50001", .status = "未找到相关资料", .remark = "无结果"});

  write_workbook(xlsx_path(), {"50001", "50001"}, results);

  const json facts = read(xlsx_path());
  EXPECT_EQ(facts["max_row"], 3);
  EXPECT_EQ(facts["auto_filter"], "A1:K3");
  EXPECT_EQ(described_row(facts, 1), described_row(facts, 2));
  EXPECT_EQ(facts["rows"][2][8]["value"], "无结果");
}

TEST_F(WorkbookExport, CutsATextPastExcelsCellLimit) {
  std::string remark;
  for (int i = 0; i < 40000; ++i) remark += "字";
  ResultMap results;
  results["60001"] = stored({.index = 1, .qq = "60001", .status = "个人资料已截图", .remark = remark});

  write_workbook(xlsx_path(), {"60001"}, results);

  const std::string cell = read(xlsx_path())["rows"][1][8]["value"];
  EXPECT_EQ(cell.size(), 32767u * 3);
}

TEST_F(WorkbookExport, KeepsATextThatLooksLikeAnExcelEscape) {
  // Excel reads "_xHHHH_" as one escaped character, so a literal one is stored with its underscore escaped
  // ("_x005F_"). The escape counts towards the cell limit: the last six characters of the long text give way.
  std::string long_text = "_x0041_";
  for (int i = 0; i < 32760; ++i) long_text += "字";
  std::string kept = "_x005F_x0041_";
  for (int i = 0; i < 32754; ++i) kept += "字";
  ResultMap results;
  results["60001"] = stored({.index = 1,
                             .qq = "60001",
                             .status = "个人资料已截图",
                             .remark = "a_x0041_b_X0041_c_x004_d_x12G4_e\x01",
                             .error = long_text,
                             .checked_at = "_x0041__x0042_",
                             .icon_details = "_x0041_x0042_"});

  write_workbook(xlsx_path(), {"60001"}, results);

  const json strings = read(xlsx_path())["shared_strings"];
  auto stored_as = [&](const std::string& text) {
    return std::find(strings.begin(), strings.end(), text) != strings.end();
  };
  // Control characters are the writer's own business: it stores them as "_x0001_" itself.
  EXPECT_TRUE(stored_as("a_x005F_x0041_b_X0041_c_x004_d_x12G4_e_x0001_"));
  EXPECT_TRUE(stored_as("_x005F_x0041__x005F_x0042_"));
  EXPECT_TRUE(stored_as("_x005F_x0041_x005F_x0042_"));  // the second starts at the first one's last underscore
  EXPECT_TRUE(stored_as(kept)) << "the long text is not stored as its escaped first 32767 characters";
}

TEST_F(WorkbookExport, BatchStoreExportsItsStoredResultWithItsScreenshot) {
  platform::VirtualClock clock;
  BatchStore store({"12345", "23456"}, clock, std::nullopt, dir_ / path_from_utf8("批次"));
  write_png(store.screenshot_path("23456"), 300, 200);
  store.upsert(stored({.index = 2,
                       .qq = "23456",
                       .status = "个人资料已截图",
                       .screenshot_file = "23456.png",
                       .screenshot_path = path_to_utf8(store.screenshot_path("23456")),
                       .checked_at = "2026-12-20T19:05:00+08:00",
                       .recognition_status = "已完成"}));
  store.finish();

  EXPECT_EQ(store.export_xlsx(), dir_ / path_from_utf8("批次") / path_from_utf8("Varnholt清单_含图片.xlsx"));

  EXPECT_FALSE(fs::exists(dir_ / path_from_utf8("批次") / path_from_utf8("Varnholt清单_含图片.tmp.xlsx")));
  const json facts = read(store.xlsx_path);
  EXPECT_EQ(facts["max_row"], 2);
  EXPECT_EQ(facts["auto_filter"], "A1:K2");
  EXPECT_EQ(facts["rows"][1][0]["value"], 2);
  EXPECT_EQ(facts["rows"][1][1]["value"], "23456");
  EXPECT_EQ(facts["rows"][1][2]["value"], "个人资料已截图");
  EXPECT_EQ(facts["rows"][1][6]["value"], "已完成");
  EXPECT_EQ(facts["rows"][1][10]["value"], "2026-12-20T19:05:00+08:00");
  EXPECT_EQ(facts["row_heights"]["2"], 159.0);
  ASSERT_EQ(facts["images"].size(), 1u);
  EXPECT_EQ(describe_anchor(facts["images"][0]), "7+857250 1+47625 -> 7+3714750 1+1952625");
  EXPECT_EQ(facts["images"][0]["description"], "QQ 23456 资料截图");
}

// The faults below must leave the last good workbook as it was.
class WorkbookExportFaults : public WorkbookExport {
 protected:
  void SetUp() override {
    ResultMap first;
    first["70001"] = stored({.index = 1, .qq = "70001", .status = "查询失败"});
    write_workbook(xlsx_path(), {"70001", "70002"}, first);
    previous_ = testing::read_bytes(xlsx_path());
    write_png(screenshot("70002.png"), 300, 200);
    results_ = first;
    results_["70002"] = stored({.index = 2,
                                .qq = "70002",
                                .status = "个人资料已截图",
                                .screenshot_path = path_to_utf8(screenshot("70002.png"))});
  }

  std::string previous_;
  ResultMap results_;
};

TEST_F(WorkbookExportFaults, ADamagedScreenshotEndsTheExportBeforeAnythingIsWritten) {
  testing::write_bytes(screenshot("70002.png"), "\x89PNG\r\n\x1A\nnot a png");

  try {
    write_workbook(xlsx_path(), {"70001", "70002"}, results_);
    FAIL() << "no error";
  } catch (const UnidentifiedImageError& error) {
    EXPECT_EQ(error_text(error),
              "UnidentifiedImageError: cannot identify image file '" + path_to_utf8(screenshot("70002.png")) + "'");
  }
  EXPECT_EQ(testing::read_bytes(xlsx_path()), previous_);
  EXPECT_FALSE(fs::exists(temporary_path()));
}

TEST_F(WorkbookExportFaults, AWorkbookThatCannotBeReplacedStaysCompleteUnderTheTemporaryName) {
  // A folder in the workbook's place cannot be replaced by a file, whoever runs the test.
  fs::remove(xlsx_path());
  fs::create_directories(xlsx_path() / "held");

  try {
    write_workbook(xlsx_path(), {"70001", "70002"}, results_);
    FAIL() << "no error";
  } catch (const OSError& error) {
    EXPECT_EQ(error_text(error), "IsADirectoryError: [Errno 21] Is a directory: '" + path_to_utf8(xlsx_path()) + "'");
  }

  EXPECT_TRUE(fs::exists(xlsx_path() / "held"));
  const json left_behind = read(temporary_path());
  EXPECT_EQ(left_behind["max_row"], 3);
  EXPECT_EQ(left_behind["images"].size(), 1u);

  fs::remove_all(xlsx_path());
  write_workbook(xlsx_path(), {"70001", "70002"}, results_);
  EXPECT_FALSE(fs::exists(temporary_path()));
  const json replaced = read(xlsx_path());
  EXPECT_EQ(replaced["max_row"], 3);
  EXPECT_EQ(replaced["images"].size(), 1u);
}

TEST_F(WorkbookExportFaults, AWorkbookThatCannotBeClosedLeavesTheOldWorkbookAndTheTemporaryFile) {
  // The temporary name leads to a device that is always full, as a full disk would be.
  if (!fs::exists("/dev/full") || !testing::try_create_symlink("/dev/full", temporary_path())) {
    GTEST_SKIP() << "no /dev/full to link to";
  }

  try {
    write_workbook(xlsx_path(), {"70001", "70002"}, results_);
    FAIL() << "no error";
  } catch (const OSError& error) {
    EXPECT_EQ(error_text(error),
              "OSError: [Errno 28] No space left on device: '" + path_to_utf8(temporary_path()) + "'");
  }
  EXPECT_EQ(testing::read_bytes(xlsx_path()), previous_);
  EXPECT_TRUE(fs::is_symlink(temporary_path()));
}

}  // namespace
}  // namespace varnholt
