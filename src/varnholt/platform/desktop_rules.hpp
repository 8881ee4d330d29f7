// The decisions of the Windows desktop backend that need no Windows: which text an element shows, which
// windows a Win32 search keeps, which rectangle a minimised window reports, where a click lands, how long a
// click waits for the pointer to rest, how input coordinates and screen copies are laid out. The COM and Win32
// layer (windows/) only gathers the raw values and applies these, so Linux tests check the rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "varnholt/platform/desktop.hpp"

namespace varnholt::platform::rules {

// UI Automation's control type ids (UIA_ButtonControlTypeId and its kin).
enum ControlTypeId : std::int32_t {
  BUTTON_CONTROL = 50000,
  CHECK_BOX_CONTROL = 50002,
  EDIT_CONTROL = 50004,
  LIST_ITEM_CONTROL = 50007,
  RADIO_BUTTON_CONTROL = 50013,
  DATA_ITEM_CONTROL = 50029,
};

ControlKind control_kind_for(std::int32_t control_type_id);

// Whether an element's Text pattern is asked at all: only when its class name is not empty.
bool reads_text_pattern(const std::string& class_name);
// The element's text: the pattern's document text when it was read (see reads_text_pattern), else Name.
std::string element_text(const std::string& class_name, const std::optional<std::string>& document_text,
                         const std::string& name);

// One top-level window as EnumWindows meets it; `text` is empty when the window did not answer in time.
struct WindowFacts {
  std::string class_name;
  std::optional<std::string> text;
  bool visible = false;
};
// The Win32 search's filter: class and text exactly equal, visible; a window without an answer never matches.
bool window_matches(const WindowFacts& window, const std::string& class_name, const std::string& title);

// The rectangle a window reports. A minimised window's own rectangle is the parked icon far off-screen, which
// would make a logged-in client look too small: it reports the place it returns to instead, given in
// workspace coordinates (`normal_position`, shifted by the workspace's offset from the screen origin).
Rect reported_window_rect(bool minimised, const Rect& window_rect, const Rect& normal_position,
                          std::int64_t workspace_offset_x, std::int64_t workspace_offset_y);

// A click's point: the rectangle's centre with halves truncated.
std::pair<std::int64_t, std::int64_t> click_point(const Rect& rect);

// Absolute SendInput coordinates span 0..65535 over the virtual screen (`origin`, `extent` pixels); a pixel
// maps to the value whose truncation back lands on it.
std::int32_t absolute_input_coordinate(std::int64_t position, std::int64_t origin, std::int64_t extent);

// The longest a click waits for the user's pointer to rest, so that a hand that keeps moving cannot hang a
// lookup.
constexpr double CLICK_IDLE_CAP_S = 2.0;
// How much longer a click waits, given the time since the last user input, the double-click time and what it
// has waited already: zero when the last input is older than the double-click time or the cap is reached.
double click_idle_wait_s(std::uint32_t idle_ms, std::uint32_t double_click_ms, double waited_s);

// A screen copy's rows as GDI writes a 24-bit DIB (BGR, each row padded to 4 bytes; top-down when
// `top_down`, else bottom-up), as RgbImage wants them.
RgbImage rgb_from_dib(const std::uint8_t* bits, int width, int height, bool top_down);
// The padded length of one such row.
int dib_row_bytes(int width);

// The command line that starts a program with no arguments: its path quoted, so blanks do not split it.
std::string program_command_line(const std::string& executable_utf8);

}  // namespace varnholt::platform::rules
