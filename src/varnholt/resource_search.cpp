#include "varnholt/resource_search.hpp"

#include "varnholt/paths.hpp"
#include "varnholt/platform/environment.hpp"

#ifndef VARNHOLT_SOURCE_ROOT
#define VARNHOLT_SOURCE_ROOT ""
#endif
#ifndef VARNHOLT_PACKAGED
#define VARNHOLT_PACKAGED 0
#endif

namespace varnholt {

namespace fs = std::filesystem;

std::vector<fs::path> resource_roots() {
  std::vector<fs::path> roots;
  fs::path executable_dir;
  if (VARNHOLT_PACKAGED) {
    executable_dir = platform::executable_path().parent_path();
    roots.push_back(executable_dir);
    roots.push_back(executable_dir);
  } else {
    roots.push_back(path_from_utf8(VARNHOLT_SOURCE_ROOT));
  }
  roots.push_back(platform::current_dir());
  return roots;
}

std::optional<fs::path> find_bundled_qq_installer() {
  fs::path name = path_from_utf8(QQ_INSTALLER_NAME);
  for (const fs::path& root : resource_roots()) {
    for (const fs::path& candidate : {root / "resources" / name, root / name}) {
      if (is_existing_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace varnholt
