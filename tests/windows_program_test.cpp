// The Windows program file as Windows shows it: the version resource behind the file's properties, equal to
// the version the program prints. Windows test program only.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "varnholt/platform/windows/wide.hpp"
#include "varnholt/version.hpp"

namespace varnholt {
namespace {

using platform::windows::to_utf8;

struct VersionResource {
  std::vector<char> block;

  // A string of the resource's first translation; empty when it has none.
  std::string text(const std::wstring& name) {
    struct Translation {
      WORD language;
      WORD code_page;
    };
    Translation* translations = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &size) ||
        size < sizeof(Translation)) {
      return "";
    }
    wchar_t key[64];
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\", translations[0].language, translations[0].code_page);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(block.data(), (std::wstring(key) + name).c_str(), reinterpret_cast<void**>(&value), &size) ||
        size == 0) {
      return "";
    }
    return to_utf8(std::wstring(value));
  }

  // The fixed part's version numbers, "major.minor.patch.build".
  std::string fixed(bool product) {
    VS_FIXEDFILEINFO* info = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &size) || size < sizeof(*info)) return "";
    DWORD high = product ? info->dwProductVersionMS : info->dwFileVersionMS;
    DWORD low = product ? info->dwProductVersionLS : info->dwFileVersionLS;
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
           "." + std::to_string(LOWORD(low));
  }
};

TEST(WindowsProgram, CarriesItsVersionAndNameInTheFilesProperties) {
  const std::wstring program = std::filesystem::path(VARNHOLT_APP_PATH).wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource in " << VARNHOLT_APP_PATH;
  VersionResource resource{std::vector<char>(size)};
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, resource.block.data()));

  const std::string version(varnholt::version);
  EXPECT_EQ(resource.text(L"ProductName"), "Varnholt");
  EXPECT_EQ(resource.text(L"FileVersion"), version);
  EXPECT_EQ(resource.text(L"ProductVersion"), version);
  EXPECT_EQ(resource.fixed(false), version + ".0");
  EXPECT_EQ(resource.fixed(true), version + ".0");
}

}  // namespace
}  // namespace varnholt
