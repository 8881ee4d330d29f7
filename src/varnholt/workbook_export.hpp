// The batch workbook: one XLSX sheet with a row per looked-up number and its screenshot embedded. Written
// by BatchStore::export_xlsx at the end of every run.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "varnholt/models.hpp"

namespace varnholt {

// Writes the workbook for `numbers` (row order) and their stored `results` to `xlsx_path`, through the
// temporary sibling "<stem>.tmp.xlsx" moved over the target at the end. Returns `xlsx_path`.
std::filesystem::path write_workbook(const std::filesystem::path& xlsx_path, const std::vector<std::string>& numbers,
                                     const ResultMap& results);

}  // namespace varnholt
