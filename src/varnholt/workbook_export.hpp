// The batch workbook: one XLSX sheet with a row per looked-up number and its screenshot embedded. Written
// by BatchStore::export_xlsx at the end of every run.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "varnholt/models.hpp"

namespace varnholt {

// The sheet's column titles, in column order.
inline constexpr std::array<std::string_view, 11> XLSX_HEADERS = {
    "序号",     "QQ号",     "查询结果", "已点亮图标全明细", "已确认数量", "待确认数量",
    "识别状态", "资料截图", "备注",     "错误原因",         "查询时间",
};

// Writes the workbook for `numbers` (row order) and their stored `results` to `xlsx_path`, through the
// temporary sibling "<stem>.tmp.xlsx" moved over the target at the end. Returns `xlsx_path`.
// A number without a result gets no row. Throws UnidentifiedImageError (or the OSError of opening it) for a
// screenshot whose size cannot be read, before anything is written; the writer's error when the workbook
// cannot be written, after removing a half-written temporary file; the OSError of the move, leaving the
// complete workbook under the temporary name. In every failure `xlsx_path` keeps its previous content.
std::filesystem::path write_workbook(const std::filesystem::path& xlsx_path, const std::vector<std::string>& numbers,
                                     const ResultMap& results);

}  // namespace varnholt
