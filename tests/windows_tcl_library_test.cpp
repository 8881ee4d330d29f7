// Where the Windows program finds Tcl's scripts: beside itself, as the package and the build tree lay them out.
#include "varnholt/platform/tcl_library.hpp"

#include <gtest/gtest.h>

#include "varnholt/platform/environment.hpp"

namespace varnholt::platform {
namespace {

TEST(BundledTclLibrary, IsTheScriptFolderBesideTheProgramWithTkBesideIt) {
  auto library = bundled_tcl_library();
  ASSERT_TRUE(library.has_value());
  EXPECT_EQ(*library, executable_path().parent_path() / "lib" / "tcl8.6");
  EXPECT_TRUE(std::filesystem::is_regular_file(*library / "init.tcl"));
  EXPECT_TRUE(std::filesystem::is_regular_file(library->parent_path() / "tk8.6" / "tk.tcl"));
}

}  // namespace
}  // namespace varnholt::platform
