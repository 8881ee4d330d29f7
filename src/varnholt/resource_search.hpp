// Where the files shipped beside the program are looked for (the template library, the QQ installer). Used
// by recognition and the main window; stateless, every call reads the environment and the file system afresh.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace varnholt {

inline constexpr std::string_view QQ_INSTALLER_NAME = "QQ9.7.21.29280.exe";

// Where resource files are looked for, in order: the executable's folder (installed builds only), the folder
// holding the program's code (the executable's folder when installed, the source tree's root in a
// development build), the current folder. Not de-duplicated, not tested for existence.
std::vector<std::filesystem::path> resource_roots();

// The first existing "resources/QQ9.7.21.29280.exe" or "QQ9.7.21.29280.exe" over the resource roots.
std::optional<std::filesystem::path> find_bundled_qq_installer();

}  // namespace varnholt
