#include "varnholt/platform/desktop_rules.hpp"

#include <algorithm>

namespace varnholt::platform::rules {

ControlKind control_kind_for(std::int32_t control_type_id) {
  switch (control_type_id) {
    case EDIT_CONTROL:
      return ControlKind::Edit;
    case LIST_ITEM_CONTROL:
    case DATA_ITEM_CONTROL:
      return ControlKind::ListItem;
    case BUTTON_CONTROL:
    case CHECK_BOX_CONTROL:
    case RADIO_BUTTON_CONTROL:
      return ControlKind::Button;
    default:
      return ControlKind::Other;
  }
}

bool reads_text_pattern(const std::string& class_name) { return !class_name.empty(); }

std::string element_text(const std::string& class_name, const std::optional<std::string>& document_text,
                         const std::string& name) {
  if (reads_text_pattern(class_name) && document_text.has_value()) return *document_text;
  return name;
}

bool window_matches(const WindowFacts& window, const std::string& class_name, const std::string& title) {
  return window.visible && window.text.has_value() && window.class_name == class_name && *window.text == title;
}

Rect reported_window_rect(bool minimised, const Rect& window_rect, const Rect& normal_position,
                          std::int64_t workspace_offset_x, std::int64_t workspace_offset_y) {
  if (!minimised) return window_rect;
  return {normal_position.left + workspace_offset_x, normal_position.top + workspace_offset_y,
          normal_position.right + workspace_offset_x, normal_position.bottom + workspace_offset_y};
}

std::pair<std::int64_t, std::int64_t> click_point(const Rect& rect) {
  return {rect.left + rect.width() / 2, rect.top + rect.height() / 2};
}

std::int32_t absolute_input_coordinate(std::int64_t position, std::int64_t origin, std::int64_t extent) {
  if (extent <= 1) return 0;
  std::int64_t offset = std::clamp<std::int64_t>(position - origin, 0, extent - 1);
  // Windows maps v back to the pixel v * extent / 65536; the smallest v that lands on `offset` is the ceiling.
  return static_cast<std::int32_t>((offset * 65536 + extent - 1) / extent);
}

double click_idle_wait_s(std::uint32_t idle_ms, std::uint32_t double_click_ms, double waited_s) {
  if (idle_ms > double_click_ms || waited_s >= CLICK_IDLE_CAP_S) return 0.0;
  double needed = (double_click_ms - idle_ms + 1) / 1000.0;
  return std::min(needed, CLICK_IDLE_CAP_S - waited_s);
}

int dib_row_bytes(int width) { return (width * 3 + 3) / 4 * 4; }

RgbImage rgb_from_dib(const std::uint8_t* bits, int width, int height, bool top_down) {
  RgbImage image{.width = width, .height = height};
  image.pixels.resize(static_cast<size_t>(width) * height * 3);
  int stride = dib_row_bytes(width);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bits + static_cast<size_t>(top_down ? y : height - 1 - y) * stride;
    std::uint8_t* out = image.pixels.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      out[x * 3] = row[x * 3 + 2];
      out[x * 3 + 1] = row[x * 3 + 1];
      out[x * 3 + 2] = row[x * 3];
    }
  }
  return image;
}

std::string program_command_line(const std::string& executable_utf8) { return "\"" + executable_utf8 + "\""; }

}  // namespace varnholt::platform::rules
