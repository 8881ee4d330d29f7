// The hidden self-test of varnholt_app (--smoke-test): builds the main window hidden and destroys it, then
// recognises a badge on a synthetic card and exports a workbook inside a temporary folder, without QQ.
#pragma once

#include <filesystem>
#include <vector>

#include "varnholt/platform/platform.hpp"
#include "varnholt/resource_search.hpp"

namespace varnholt::app {

// Runs every step in order on the calling thread (the main thread: it makes the window) and returns when
// all passed. Works in a new folder under `temp_root` that is removed with everything in it when the steps
// end, by success or failure. The template library is the first one found over `roots`, and recognition
// runs over that same library. Throws RuntimeError "Icon template smoke test failed: template folder not
// found", "Icon recognition smoke test failed" or "XLSX smoke test failed", and every error of a step
// itself (the toolkit, the template image, recognition, the store, removing the folder).
void run_smoke_test(platform::Platform platform,
                    const std::filesystem::path& temp_root = std::filesystem::temp_directory_path(),
                    const std::vector<std::filesystem::path>& roots = resource_roots());

}  // namespace varnholt::app
