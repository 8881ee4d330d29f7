#include "varnholt/workbook_export.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <string>

#include "varnholt/errors.hpp"
#include "varnholt/file_io.hpp"
#include "varnholt/image_size.hpp"
#include "varnholt/paths.hpp"
#include "varnholt/status_words.hpp"

namespace varnholt {

namespace {

constexpr std::array<double, 11> COLUMN_WIDTHS = {8, 16, 22, 62, 12, 12, 18, 70, 38, 45, 27};
constexpr lxw_col_t SCREENSHOT_COLUMN = 7;
constexpr double IMAGE_BAND_WIDTH = 480.0;
constexpr double IMAGE_BAND_HEIGHT = 350.0;
// Excel's limit for one cell's text, in characters; the writer refuses longer texts.
constexpr std::size_t MAX_CELL_CHARACTERS = 32767;
const char* const BODY_FONT = "Microsoft YaHei UI";

struct WorkbookFree {
  void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookHandle = std::unique_ptr<lxw_workbook, WorkbookFree>;

void check(lxw_error error, const char* operation) {
  if (error != LXW_NO_ERROR) throw RuntimeError(std::string(operation) + ": " + lxw_strerror(error));
}

struct Formats {
  lxw_format* header;
  lxw_format* text;
  lxw_format* center;
  lxw_format* qq_text;
  lxw_format* missing;
  lxw_format* status_ok;
  lxw_format* status_warn;
  lxw_format* status_error;
};

lxw_format* body_format(lxw_workbook* workbook) {
  lxw_format* format = workbook_add_format(workbook);
  if (format == nullptr) check(LXW_ERROR_MEMORY_MALLOC_FAILED, "workbook_add_format");
  format_set_font_name(format, BODY_FONT);
  return format;
}

void set_centred(lxw_format* format) {
  format_set_align(format, LXW_ALIGN_CENTER);
  format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
}

lxw_format* status_format(lxw_workbook* workbook, lxw_color_t colour) {
  lxw_format* format = body_format(workbook);
  format_set_font_color(format, colour);
  set_centred(format);
  format_set_text_wrap(format);
  return format;
}

Formats add_formats(lxw_workbook* workbook) {
  Formats formats{};
  // The title row keeps the writer's default font: no font name here.
  formats.header = workbook_add_format(workbook);
  if (formats.header == nullptr) check(LXW_ERROR_MEMORY_MALLOC_FAILED, "workbook_add_format");
  format_set_bold(formats.header);
  format_set_font_color(formats.header, 0xFFFFFF);
  format_set_bg_color(formats.header, 0x2F75B5);
  format_set_pattern(formats.header, LXW_PATTERN_SOLID);
  set_centred(formats.header);
  format_set_border(formats.header, LXW_BORDER_NONE);

  formats.text = body_format(workbook);
  format_set_align(formats.text, LXW_ALIGN_VERTICAL_TOP);
  format_set_text_wrap(formats.text);

  formats.center = body_format(workbook);
  set_centred(formats.center);

  formats.qq_text = body_format(workbook);
  set_centred(formats.qq_text);
  format_set_num_format(formats.qq_text, "@");

  formats.missing = body_format(workbook);
  format_set_font_color(formats.missing, 0x7F8C8D);
  set_centred(formats.missing);

  formats.status_ok = status_format(workbook, 0x16803A);
  formats.status_warn = status_format(workbook, 0xA15C00);
  formats.status_error = status_format(workbook, 0xC62828);
  return formats;
}

lxw_format* status_cell_format(const Formats& formats, const std::string& status) {
  if (status == LOOKUP_FAILED) return formats.status_error;
  if (status == GROUP_ONLY || status == NOTHING_FOUND) return formats.status_warn;
  return formats.status_ok;
}

lxw_format* recognition_cell_format(const Formats& formats, const std::string& recognition_status) {
  if (recognition_status == CARD_DONE) return formats.status_ok;
  if (recognition_status == CARD_NOT_RECOGNISED) return formats.status_error;
  return formats.status_warn;
}

std::string joined_errors(const CaptureResult& result) {
  std::string joined = result.error;
  if (!result.recognition_error.empty()) {
    if (!joined.empty()) joined += "；";
    joined += result.recognition_error;
  }
  return joined;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "_xHHHH_" at `i`: Excel reads it as an escaped character.
bool is_escape_at(const std::string& text, std::size_t i) {
  return i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && is_hex_digit(text[i + 2]) &&
         is_hex_digit(text[i + 3]) && is_hex_digit(text[i + 4]) && is_hex_digit(text[i + 5]) && text[i + 6] == '_';
}

// The text as the cell stores it. The writer escapes control characters but not a literal "_xHHHH_", which
// Excel would show as another character: its underscore is stored as "_x005F_". Texts past Excel's limit
// (escapes included, since the writer counts them) are cut at the limit, as a spreadsheet writer does, so
// one overlong remark cannot cost the batch its workbook.
std::string cell_text(const std::string& text) {
  std::string stored;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool lead = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (lead) {
      const bool escape = is_escape_at(text, i);
      characters += escape ? 7 : 1;
      if (characters > MAX_CELL_CHARACTERS) break;
      if (escape) stored += "_x005F";
    }
    stored.push_back(text[i]);
  }
  return stored;
}

class Sheet {
 public:
  Sheet(lxw_worksheet* sheet, const Formats& formats) : sheet_(sheet), formats_(formats) {}

  void text(lxw_row_t row, lxw_col_t column, const std::string& value, lxw_format* format) {
    check(worksheet_write_string(sheet_, row, column, cell_text(value).c_str(), format), "worksheet_write_string");
  }
  void number(lxw_row_t row, lxw_col_t column, std::int64_t value, lxw_format* format) {
    check(worksheet_write_number(sheet_, row, column, static_cast<double>(value), format), "worksheet_write_number");
  }

  void result_row(lxw_row_t row, const CaptureResult& result) {
    number(row, 0, result.index, formats_.center);
    text(row, 1, result.qq, formats_.qq_text);
    text(row, 2, result.status, status_cell_format(formats_, result.status));
    text(row, 3, result.icon_details, formats_.text);
    number(row, 4, result.confirmed_icon_count, formats_.center);
    number(row, 5, result.pending_icon_count, formats_.center);
    text(row, 6, result.recognition_status, recognition_cell_format(formats_, result.recognition_status));
    text(row, 8, result.remark, formats_.text);
    text(row, 9, joined_errors(result), formats_.text);
    text(row, 10, result.checked_at, formats_.text);
  }

  // Returns whether an image was placed; the writer reads the file again when the workbook is closed.
  bool screenshot(lxw_row_t row, const CaptureResult& result) {
    const std::filesystem::path image_path = path_from_utf8(result.screenshot_path);
    if (result.screenshot_path.empty() || !is_existing_file(image_path)) {
      text(row, SCREENSHOT_COLUMN, "无截图", formats_.missing);
      return false;
    }
    const ImageSize size = read_image_size(image_path);
    const double width = static_cast<double>(size.width);
    const double height = static_cast<double>(size.height);
    const double scale = std::min({IMAGE_BAND_WIDTH / width, IMAGE_BAND_HEIGHT / height, 1.0});
    const double rendered_width = width * scale;
    const double rendered_height = height * scale;
    check(worksheet_set_row(sheet_, row, std::max(24.0, (rendered_height + 12) * 0.75), nullptr), "worksheet_set_row");

    std::string description = "QQ " + result.qq + " 资料截图";
    lxw_image_options options{};
    options.x_scale = scale;
    options.y_scale = scale;
    options.x_offset = std::max(4, static_cast<int>(std::trunc((IMAGE_BAND_WIDTH - rendered_width) / 2)));
    options.y_offset = 5;
    options.object_position = LXW_OBJECT_MOVE_AND_SIZE;
    options.description = description.data();
    check(worksheet_insert_image_opt(sheet_, row, SCREENSHOT_COLUMN, path_to_utf8(image_path).c_str(), &options),
          "worksheet_insert_image_opt");
    return true;
  }

 private:
  lxw_worksheet* sheet_;
  Formats formats_;
};

std::filesystem::path temporary_path(const std::filesystem::path& xlsx_path) {
  std::filesystem::path name = xlsx_path.stem();
  name += ".tmp.xlsx";
  return xlsx_path.parent_path() / name;
}

// The writer's close failure as the error of the file that caused it: an image that has gone since it was
// placed, or the temporary workbook itself.
[[noreturn]] void throw_close_error(lxw_error error, int close_errno, const std::filesystem::path& temporary,
                                    const std::vector<std::filesystem::path>& images) {
  if (error == LXW_ERROR_CREATING_TMPFILE) {
    for (const auto& image : images) open_input_file(image);
  }
  const bool sets_errno = error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_ZIP_FILE_OPERATION ||
                          error == LXW_ERROR_ZIP_PARAMETER_ERROR || error == LXW_ERROR_ZIP_BAD_ZIP_FILE ||
                          error == LXW_ERROR_ZIP_INTERNAL_ERROR;
  if (sets_errno && close_errno != 0) {
    throw_os_error(std::error_code(close_errno, std::generic_category()), temporary);
  }
  throw OSError(std::string(lxw_strerror(error)) + ": '" + path_to_utf8(temporary) + "'");
}

}  // namespace

std::filesystem::path write_workbook(const std::filesystem::path& xlsx_path, const std::vector<std::string>& numbers,
                                     const ResultMap& results) {
  const std::filesystem::path temporary = temporary_path(xlsx_path);
  const std::string temporary_text = path_to_utf8(temporary);

  // The writer's normal mode, not its constant-memory mode: the latter places images at close from the
  // default row height, so every screenshot below a taller row would land rows away from its own.
  lxw_workbook_options workbook_options{};
  workbook_options.constant_memory = LXW_FALSE;
  WorkbookHandle workbook(workbook_new_opt(temporary_text.c_str(), &workbook_options));
  if (!workbook) check(LXW_ERROR_MEMORY_MALLOC_FAILED, "workbook_new_opt");

  lxw_doc_properties properties{};
  std::string title = "Varnholt清单";
  std::string subject = "QQ 资料卡本地截图";
  std::string author = "Varnholt";
  std::string comments = "截图只来自本机 QQ 可见资料窗口";
  properties.title = title.data();
  properties.subject = subject.data();
  properties.author = author.data();
  properties.comments = comments.data();
  check(workbook_set_properties(workbook.get(), &properties), "workbook_set_properties");

  lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), "截图清单");
  if (worksheet == nullptr) check(LXW_ERROR_MEMORY_MALLOC_FAILED, "workbook_add_worksheet");
  worksheet_gridlines(worksheet, LXW_HIDE_ALL_GRIDLINES);
  worksheet_freeze_panes(worksheet, 1, 0);
  worksheet_set_default_row(worksheet, 22, LXW_FALSE);
  check(worksheet_set_row(worksheet, 0, 30, nullptr), "worksheet_set_row");
  for (lxw_col_t column = 0; column < COLUMN_WIDTHS.size(); ++column) {
    check(worksheet_set_column(worksheet, column, column, COLUMN_WIDTHS[column], nullptr), "worksheet_set_column");
  }

  const Formats formats = add_formats(workbook.get());
  Sheet sheet(worksheet, formats);
  for (lxw_col_t column = 0; column < XLSX_HEADERS.size(); ++column) {
    sheet.text(0, column, std::string(XLSX_HEADERS[column]), formats.header);
  }

  lxw_row_t row = 1;
  std::vector<std::filesystem::path> images;
  for (const std::string& qq : numbers) {
    auto found = results.find(qq);
    if (found == results.end() || !found->second) continue;
    const CaptureResult& result = *found->second;
    sheet.result_row(row, result);
    if (sheet.screenshot(row, result)) images.push_back(path_from_utf8(result.screenshot_path));
    ++row;
  }
  if (row > 1) {
    check(worksheet_autofilter(worksheet, 0, 0, row - 1, XLSX_HEADERS.size() - 1), "worksheet_autofilter");
  }

  // workbook_close frees the workbook whatever it returns.
  errno = 0;
  const lxw_error closed = workbook_close(workbook.release());
  const int close_errno = errno;
  // Like every failed replacing write, a failed close leaves the workbook untouched and whatever the writer
  // got onto the temporary name behind it; the next successful export overwrites that file.
  if (closed != LXW_NO_ERROR) throw_close_error(closed, close_errno, temporary, images);
  move_replace(temporary, xlsx_path);
  return xlsx_path;
}

}  // namespace varnholt
