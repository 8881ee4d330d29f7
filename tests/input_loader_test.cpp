#include "varnholt/input_loader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "test_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/paths.hpp"

namespace varnholt {
namespace {

using testing::TempDir;
using testing::write_bytes;

// "numbers=[a b] duplicates=1 invalid=2": one string shows the whole summary.
std::string show(const ImportSummary& summary) {
  std::string out = "numbers=[";
  for (size_t i = 0; i < summary.numbers.size(); ++i) out += (i ? " " : "") + summary.numbers[i];
  return out + "] duplicates=" + std::to_string(summary.duplicate_count) +
         " invalid=" + std::to_string(summary.invalid_count);
}

// The error text of loading `path`, or the summary when it loads.
std::string load(const std::filesystem::path& path) {
  try {
    return show(load_numbers(path));
  } catch (...) {
    return error_text(std::current_exception());
  }
}

TEST(QQPattern, MatchesFiveToTwelveDecimalDigitsOfAnyScriptAsTheWholeText) {
  struct Case {
    const char* text;
    bool matches;
  };
  for (const Case& c : {
           Case{"12345", true},
           Case{"123456789012", true},
           Case{"1234", false},
           Case{"1234567890123", false},
           Case{"012345", true},
           Case{"１２３４", false},   // 4 full-width digits, 12 bytes
           Case{"１２３４５", true},  // full-width digits
           Case{"１２３４５６７８９０１２", true},
           Case{"１２３４５６７８９０１２３", false},  // 13 digits, 39 bytes
           Case{"١٢٣٤٥", true},                        // Arabic-Indic
           Case{"12٣45", true},                        // scripts may mix
           Case{"¹²³⁴⁵", false},                       // superscripts are not decimal digits
           Case{"12345 ", false},
           Case{"12a45", false},
           Case{"\uFEFF12345", false},
           Case{"", false},
           Case{"1234\xFF", false},
       }) {
    EXPECT_EQ(QQ_PATTERN.full_match(c.text), c.matches) << c.text;
  }
}

TEST(NormaliseNumbers, KeepsFirstOccurrencesAndCountsDuplicatesAndInvalidEntries) {
  std::vector<std::string> lines = {"QQ号码", "12345",         " 12345 ",      "abc",
                                    "1234",   "1234567890123", "123456789012", "abc"};
  EXPECT_EQ(show(normalise_numbers(lines)), "numbers=[12345 123456789012] duplicates=1 invalid=4");
}

TEST(NormaliseNumbers, SkipsHeaderWordsInAnyCaseButNotLookAlikes) {
  std::vector<std::string> lines = {"QQ", "Qq号", "UIN", "\u3000号码\u3000", "qq号码", "QQ号码：", "ＱＱ"};
  EXPECT_EQ(show(normalise_numbers(lines)), "numbers=[] duplicates=0 invalid=2");
}

TEST(NormaliseNumbers, ComparesNumbersExactlyAsWritten) {
  std::vector<std::string> lines = {"012345", "12345", "１２３４５", "12345", "\t１２３４５\u00A0", "12345"};
  EXPECT_EQ(show(normalise_numbers(lines)), "numbers=[012345 12345 １２３４５] duplicates=3 invalid=0");
}

TEST(NormaliseNumbers, StripsUnicodeWhiteSpaceButNotZeroWidthNoBreakSpace) {
  std::vector<std::string> lines = {"\u2003\u202F12345\u205F\u3000\r", "\u200B23456", "\uFEFF34567", "\u1680\u2028"};
  // U+200B and U+FEFF are not white space.
  EXPECT_EQ(show(normalise_numbers(lines)), "numbers=[12345] duplicates=0 invalid=2");
}

TEST(NormaliseNumbers, AbsentEntriesCountNowhereAndBrokenTextIsInvalid) {
  std::vector<std::optional<std::string>> values = {std::nullopt, "12345", std::nullopt, "\xC3(", "12345"};
  EXPECT_EQ(show(normalise_numbers(values)), "numbers=[12345] duplicates=1 invalid=1");
}

TEST(NormaliseNumbers, FindsRepeatsAmongThousandsOfNumbers) {
  std::vector<std::string> lines;
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 10000; n < 13000; ++n) lines.push_back(std::to_string(n));
  }
  ImportSummary summary = normalise_numbers(lines);
  ASSERT_EQ(summary.numbers.size(), 3000u);
  EXPECT_EQ(summary.numbers.front(), "10000");
  EXPECT_EQ(summary.numbers[1234], "11234");
  EXPECT_EQ(summary.numbers.back(), "12999");
  EXPECT_EQ(summary.duplicate_count, 3000);
}

TEST(NormaliseNumbers, EmptyOrHeaderOnlyInputGivesAnEmptySummary) {
  EXPECT_EQ(show(normalise_numbers(std::vector<std::string>{})), "numbers=[] duplicates=0 invalid=0");
  EXPECT_EQ(show(normalise_numbers(std::vector<std::string>{"", "  ", "qq", "号码", "\u3000"})),
            "numbers=[] duplicates=0 invalid=0");
}

class LoadNumbers : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = dir_ / path_from_utf8(name);
    write_bytes(path, bytes);
    return path;
  }
  TempDir dir_;
};

TEST_F(LoadNumbers, SplitsTxtAtEveryLineBoundary) {
  std::string text =
      "11111\n22222\r33333\r\n44444\v55555\f66666\x1c"
      "77777\x1d"
      "88888\x1e"
      "99999\u0085"
      "10001\u2028"
      "10002\u2029"
      "10003\r\n";
  EXPECT_EQ(load(file("list.txt", text)),
            "numbers=[11111 22222 33333 44444 55555 66666 77777 88888 99999 10001 10002 10003] duplicates=0 invalid=0");
}

TEST_F(LoadNumbers, TxtLineIsOneEntryEvenWithCommasOrQuotes) {
  EXPECT_EQ(load(file("list.txt", "12345,67890\n\"23456\"\n34567\n")), "numbers=[34567] duplicates=0 invalid=2");
}

TEST_F(LoadNumbers, CsvTakesTheFirstFieldOfEveryRecord) {
  struct Case {
    const char* name;
    const char* bytes;
    const char* summary;
  };
  for (const Case& c : {
           Case{"second fields and empty records are ignored", "12345,张三\r\n,67890\r\n\"23456\"\r\n\r\n",
                "numbers=[12345 23456] duplicates=0 invalid=0"},
           Case{"records end at CR, LF or CR LF", "11111\r22222\n33333\r\n44444",
                "numbers=[11111 22222 33333 44444] duplicates=0 invalid=0"},
           Case{"a quoted field keeps its comma", "\"12345,6\",x\n", "numbers=[] duplicates=0 invalid=1"},
           Case{"a quoted line break stays in the field", "\"12345\n67890\",x\n23456\n",
                "numbers=[23456] duplicates=0 invalid=1"},
           Case{"a later quoted field may span lines", "12345,\"a\nb,\"\"c\"\"\r\nd\"\n23456\n",
                "numbers=[12345 23456] duplicates=0 invalid=0"},
           Case{"doubled quotes stand for one", "\"123\"\"45\"\n\"\"\"23456\"\"\"\n",
                "numbers=[] duplicates=0 invalid=2"},
           Case{"blanks around the first field are stripped", " 12345 ,x\n\" 23456\t\"\n",
                "numbers=[12345 23456] duplicates=0 invalid=0"},
           Case{"header words anywhere", "QQ号码,备注\n12345\nuin\n", "numbers=[12345] duplicates=0 invalid=0"},
           // Malformed quoting is read leniently.
           Case{"text after a closing quote joins the field", "\"12345\"67\n",
                "numbers=[1234567] duplicates=0 invalid=0"},
           Case{"a quote inside an unquoted field is kept", "12\"345\n", "numbers=[] duplicates=0 invalid=1"},
           Case{"a quote after a blank is kept", " \"12345\"\n", "numbers=[] duplicates=0 invalid=1"},
           Case{"a quoted field open at the end ends there", "23456\n\"12345",
                "numbers=[23456 12345] duplicates=0 invalid=0"},
       }) {
    EXPECT_EQ(load(file("list.csv", c.bytes)), c.summary) << c.name;
  }
}

TEST_F(LoadNumbers, DropsOneByteOrderMarkAtTheStartOnly) {
  const std::string bom = "\xEF\xBB\xBF";
  for (const char* name : {"list.txt", "list.csv"}) {
    EXPECT_EQ(load(file(name, bom + "QQ号码\r\n12345\r\n")), "numbers=[12345] duplicates=0 invalid=0") << name;
    EXPECT_EQ(load(file(name, "12345\r\n" + bom + "23456\r\n")), "numbers=[12345] duplicates=0 invalid=1") << name;
    EXPECT_EQ(load(file(name, bom + bom + "12345\r\n")), "numbers=[] duplicates=0 invalid=1") << name;
  }
}

TEST_F(LoadNumbers, ReadsTheExtensionWithoutRegardToCase) {
  EXPECT_EQ(load(file("list.TXT", "12345,1\n")), "numbers=[] duplicates=0 invalid=1");
  EXPECT_EQ(load(file("LIST.Csv", "12345,1\n")), "numbers=[12345] duplicates=0 invalid=0");
  EXPECT_EQ(load(file("名单.txt", "")), "numbers=[] duplicates=0 invalid=0");
}

TEST_F(LoadNumbers, RefusesOtherExtensions) {
  for (const char* name : {"list.csv.bak", "list.", ".txt", ".csv", "list.xlsx", "list"}) {
    EXPECT_EQ(load(file(name, "12345\n")), "ValueError: 只支持 TXT 或 CSV 文件") << name;
  }
}

TEST_F(LoadNumbers, ReportsAMissingFileBeforeItsExtension) {
  // A link that leads only to itself names neither a file nor a folder.
  std::filesystem::create_symlink("loop.txt", dir_ / "loop.txt");
  for (const char* name : {"缺少.txt", "missing.xlsx", "loop.txt"}) {
    std::filesystem::path path = dir_ / path_from_utf8(name);
    EXPECT_EQ(load(path), "FileNotFoundError: 找不到号码文件：" + path_to_utf8(path));
  }
}

TEST_F(LoadNumbers, AFolderIsAnOsError) {
  std::filesystem::create_directory(dir_ / "list.txt");
  EXPECT_EQ(load(dir_ / "list.txt"),
            "IsADirectoryError: [Errno 21] Is a directory: '" + path_to_utf8(dir_ / "list.txt") + "'");
}

TEST_F(LoadNumbers, ATextInALegacyCodePageIsADecodeError) {
  // "QQ号码" in GBK, then valid lines: nothing of the file is returned.
  for (const char* name : {"gbk.txt", "gbk.csv"}) {
    EXPECT_EQ(load(file(name, "12345\nQQ\xBA\xC5\xC2\xEB\n23456\n")),
              "UnicodeDecodeError: 'utf-8' codec can't decode byte at position 8: invalid UTF-8")
        << name;
  }
  EXPECT_EQ(load(file("ascii.txt", "QQ\r\n12345\r\n")), "numbers=[12345] duplicates=0 invalid=0");
}

TEST_F(LoadNumbers, ReadsAListLargerThanAnyFixedLimit) {
  // 40 MiB: "12345", a line of NUL bytes (sparse, so it costs no disk; no white space, so one invalid
  // entry), then "23456".
  std::filesystem::path path = file("huge.txt", "12345\n");
  std::filesystem::resize_file(path, 40u << 20);
  std::ofstream(path, std::ios::binary | std::ios::app) << "\n23456\n";
  EXPECT_EQ(load(path), "numbers=[12345 23456] duplicates=0 invalid=1");
}

// "１０００００００" and on: eight full-width digits for 10000000 + i.
std::string full_width_number(int i) {
  std::string number;
  for (char digit : std::to_string(10'000'000 + i))
    number += "\xEF\xBC" + std::string(1, static_cast<char>(0x90 + digit - '0'));
  return number;
}

TEST_F(LoadNumbers, ReadsLongListsWhoseCharactersAndEntriesCrossEveryReadBoundary) {
  // About 3 MB of multi-byte characters: the file is read in pieces, and some of their ends fall inside a
  // character, a blank, a line break or a quoted field. Every tenth entry repeats the one before it.
  std::string txt, csv;
  const char* breaks[] = {"\u2028", "\r\n", "\u0085"};
  for (int i = 0; i < 100'000; ++i) {
    int value = i % 10 == 9 ? i - 1 : i;
    txt += "\u3000" + full_width_number(value) + "\u3000" + breaks[i % 3];
    csv += "\"" + full_width_number(value) + "\",\"备注\r\n第 " + std::to_string(i) + " 行\"\r\n";
  }
  for (const auto& [name, bytes] : {std::pair{"long.txt", txt}, std::pair{"long.csv", csv}}) {
    ImportSummary summary = load_numbers(file(name, bytes));
    ASSERT_EQ(summary.numbers.size(), 90'000u) << name;
    EXPECT_EQ(summary.numbers[0], "１０００００００") << name;
    EXPECT_EQ(summary.numbers[12'345], "１００１３７１６") << name;
    EXPECT_EQ(summary.numbers.back(), "１００９９９９８") << name;
    EXPECT_EQ(summary.duplicate_count, 10'000) << name;
    EXPECT_EQ(summary.invalid_count, 0) << name;
  }
}

TEST_F(LoadNumbers, NamesTheFileOffsetOfABadByteAnywhereInTheFile) {
  std::string lines;
  for (int i = 0; i < 60'000; ++i) lines += "12345\n";  // 360,000 bytes
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  for (const Case& c : {
           Case{"a bad byte far into the file", lines + "\xFF\n",
                "UnicodeDecodeError: 'utf-8' codec can't decode byte at position 360000: invalid UTF-8"},
           Case{"a character cut off by the end of the file", "12345\n\xE4\xB8",
                "UnicodeDecodeError: 'utf-8' codec can't decode byte at position 6: invalid UTF-8"},
           Case{"the same far into the file", lines + "\xE4\xB8",
                "UnicodeDecodeError: 'utf-8' codec can't decode byte at position 360000: invalid UTF-8"},
       }) {
    EXPECT_EQ(load(file("bad.txt", c.bytes)), c.error) << c.name;
  }
}

}  // namespace
}  // namespace varnholt
