// The package's version text; printed by --version and shown in the main window's title.
#pragma once

#include <string_view>

namespace varnholt {

inline constexpr std::string_view version = "1.3.0";

}  // namespace varnholt
