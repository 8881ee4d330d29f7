#include "varnholt/settings.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_support.hpp"
#include "varnholt/errors.hpp"
#include "varnholt/resource_search.hpp"

namespace varnholt {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::ScopedCurrentDir;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_bytes;

// Points LOCALAPPDATA at a fresh folder for the test.
class SettingsTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedEnv local_{"LOCALAPPDATA", dir_.path().string()};
  fs::path file_ = dir_ / "Varnholt" / "settings.json";
};

TEST_F(SettingsTest, FileLivesInTheProgramFolderOfLocalAppData) {
  EXPECT_EQ(app_data_dir(), dir_ / "Varnholt");
  EXPECT_EQ(settings_path(), file_);
}

TEST(SettingsLocation, UnsetLocalAppDataFallsBackToHomeAndEmptyMeansCurrentFolder) {
  TempDir home;
  ScopedEnv home_env("HOME", home.path().string());
  {
    ScopedEnv unset("LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(settings_path(), home / "AppData" / "Local" / "Varnholt" / "settings.json");
  }
  ScopedEnv empty("LOCALAPPDATA", "");
  ScopedCurrentDir cwd(home.path());
  EXPECT_EQ(settings_path(), fs::path("Varnholt") / "settings.json");
  save_settings(SettingsMap{{"qq_exe", "x"}});
  EXPECT_TRUE(fs::is_regular_file(home / "Varnholt" / "settings.json"));
}

TEST_F(SettingsTest, AnythingButAValidObjectLoadsAsAnEmptyMap) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"empty", ""},
           {"array", "[1, 2]"},
           {"number", "7"},
           {"null", "null"},
           {"string", "\"qq\""},
           {"bom before object", "\xEF\xBB\xBF{\"qq_exe\": \"a\"}"},
           {"legacy code page", "{\"qq_exe\": \"C:\\\\\xD1\xB6\xC0\xB6\\\\QQ.exe\"}"},
           {"truncated", "{\"qq_exe\": "},
           {"huge", std::string(17 * 1024 * 1024, ' ') + "{}"},
       }) {
    write_bytes(file_, c.bytes);
    SettingsMap loaded = load_settings();
    EXPECT_TRUE(loaded.is_object()) << c.name;
    EXPECT_TRUE(loaded.empty()) << c.name;
    EXPECT_EQ(read_bytes(file_), c.bytes) << c.name << ": loading must not touch the file";
  }
}

TEST_F(SettingsTest, MissingFileOrFolderInItsPlaceLoadsAsEmptyMap) {
  EXPECT_TRUE(load_settings().empty());
  fs::create_directories(file_);
  EXPECT_TRUE(load_settings().empty());
}

TEST_F(SettingsTest, FileThatCannotBeOpenedLoadsAsEmptyMap) {
  // A link to itself fails to open (ELOOP) for every user, root included.
  fs::create_directories(file_.parent_path());
  fs::create_symlink(file_, file_);
  EXPECT_TRUE(load_settings().empty());
}

TEST_F(SettingsTest, SaveWritesTheExactLayoutAndLoadGivesTheMapBack) {
  SettingsMap value{{"qq_exe", "C:\\Program Files\\Tencent\\QQ\\Bin\\QQ.exe"}};
  save_settings(value);
  EXPECT_EQ(read_bytes(file_), "{\r\n  \"qq_exe\": \"C:\\\\Program Files\\\\Tencent\\\\QQ\\\\Bin\\\\QQ.exe\"\r\n}");
  EXPECT_EQ(load_settings(), value);
  EXPECT_FALSE(fs::exists(dir_ / "Varnholt" / "settings.tmp"));
}

TEST_F(SettingsTest, OtherKeysKeepTheirValuesAndPlaces) {
  write_bytes(file_, "{\"window\": {\"w\": 820}, \"qq_exe\": \"old\", \"名字\": [true]}");
  SettingsMap settings = load_settings();
  settings["qq_exe"] = "D:\\软件\\QQ.exe";
  save_settings(settings);
  EXPECT_EQ(read_bytes(file_),
            "{\r\n  \"window\": {\r\n    \"w\": 820\r\n  },\r\n  \"qq_exe\": \"D:\\\\软件\\\\QQ.exe\",\r\n"
            "  \"名字\": [\r\n    true\r\n  ]\r\n}");
}

TEST_F(SettingsTest, FailedSaveKeepsThePreviousFile) {
  save_settings(SettingsMap{{"qq_exe", "first"}});
  std::string before = read_bytes(file_);
  fs::create_directory(dir_ / "Varnholt" / "settings.tmp");  // the sibling cannot be written
  EXPECT_THROW(save_settings(SettingsMap{{"qq_exe", "second"}}), OSError);
  EXPECT_EQ(read_bytes(file_), before);
  EXPECT_THROW(save_settings(SettingsMap{{"qq_exe", std::string("\xff")}}), ValueError);
  EXPECT_EQ(read_bytes(file_), before);
}

TEST(SettingsSave, FolderBlockedByAFileIsReported) {
  TempDir dir;
  write_bytes(dir / "Varnholt", "a file, not a folder");
  ScopedEnv local("LOCALAPPDATA", dir.path().string());
  EXPECT_THROW(save_settings(SettingsMap::object()), OSError);
}

// Program-folder variables pointing at temporary trees.
class QQSearchTest : public ::testing::Test {
 protected:
  fs::path make_exe(const fs::path& path) {
    write_bytes(path, "MZ");
    return path;
  }
  TempDir dir_;
  ScopedEnv x86_{"ProgramFiles(x86)", (dir_ / "x86").string()};
  ScopedEnv pf_{"ProgramFiles", (dir_ / "pf").string()};
};

TEST_F(QQSearchTest, CandidatesInOrderEachFileOnce) {
  fs::path bin_x86 = make_exe(dir_ / "x86" / "Tencent" / "QQ" / "Bin" / "QQ.exe");
  fs::path flat_pf = make_exe(dir_ / "pf" / "Tencent" / "QQ" / "QQ.exe");
  EXPECT_EQ(find_qq_executables(), (std::vector<fs::path>{bin_x86, flat_pf}));
  fs::path saved = make_exe(dir_ / "elsewhere" / "MyQQ.bin");
  EXPECT_EQ(find_qq_executables(saved.string()), (std::vector<fs::path>{saved, bin_x86, flat_pf}));
}

TEST_F(QQSearchTest, SameFileThroughALinkOrAnotherSpellingIsDropped) {
  fs::path real = make_exe(dir_ / "x86" / "Tencent" / "QQ" / "Bin" / "QQ.exe");
  fs::create_directories(dir_ / "links");
  fs::create_symlink(real, dir_ / "links" / "qq-link.exe");
  std::string saved = (dir_ / "links" / "." / "qq-link.exe").string();
  EXPECT_EQ(find_qq_executables(saved), (std::vector<fs::path>{dir_ / "links" / "qq-link.exe"}));
  // Keys are lower-cased, as on Windows: a folder spelled in other case names the same file there.
  ScopedEnv upper("ProgramFiles", (dir_ / "X86").string());
  make_exe(dir_ / "X86" / "Tencent" / "QQ" / "Bin" / "QQ.exe");
  EXPECT_EQ(find_qq_executables(), (std::vector<fs::path>{real}));
}

TEST_F(QQSearchTest, MissingSavedPathFoldersAndEmptyVariablesAreSkipped) {
  fs::path flat_pf = make_exe(dir_ / "pf" / "Tencent" / "QQ" / "QQ.exe");
  fs::create_directories(dir_ / "x86" / "Tencent" / "QQ" / "Bin" / "QQ.exe");  // a folder, not a file
  EXPECT_EQ(find_qq_executables((dir_ / "gone.exe").string()), (std::vector<fs::path>{flat_pf}));
  EXPECT_EQ(find_qq_executables((dir_ / "pf").string()), (std::vector<fs::path>{flat_pf}));
  ScopedEnv empty("ProgramFiles", "");
  EXPECT_TRUE(find_qq_executables().empty());
}

TEST_F(QQSearchTest, SavedPathWithTildeIsSearchedUnderHome) {
  ScopedEnv home("HOME", (dir_ / "home").string());
  fs::path exe = make_exe(dir_ / "home" / "QQ" / "QQ.exe");
  EXPECT_EQ(find_qq_executables("~/QQ/QQ.exe"), (std::vector<fs::path>{exe}));
}

TEST(ResourceRoots, SourceTreeThenCurrentFolder) {
  TempDir cwd;
  ScopedCurrentDir in(cwd.path());
  EXPECT_EQ(resource_roots(), (std::vector<fs::path>{testing::source_root(), fs::current_path()}));
}

TEST(BundledInstaller, ResourcesFolderWinsAndTheCurrentFolderIsSearchedLast) {
  TempDir cwd;
  ScopedCurrentDir in(cwd.path());
  EXPECT_EQ(find_bundled_qq_installer(), std::nullopt);
  write_bytes(cwd / "QQ9.7.21.29280.exe", "MZ");
  EXPECT_EQ(find_bundled_qq_installer(), fs::current_path() / "QQ9.7.21.29280.exe");
  write_bytes(cwd / "resources" / "QQ9.7.21.29280.exe", "MZ");
  EXPECT_EQ(find_bundled_qq_installer(), fs::current_path() / "resources" / "QQ9.7.21.29280.exe");
}

}  // namespace
}  // namespace varnholt
