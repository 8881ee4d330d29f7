// Synthetic input through SendInput: pointer moves and primary-button (left) clicks at screen points, the select-all-and-delete
// keys and Unicode text. Each call that the system does not take whole (blocked by a higher-integrity window
// or a secure desktop) throws DesktopError. The pauses run on the given clock.
#pragma once

#include <cstdint>
#include <string>

#include "varnholt/platform/clock.hpp"

namespace varnholt::platform::windows {

// SetCursorPos plus one absolute move event over the virtual screen.
void send_pointer_move(std::int64_t x, std::int64_t y);
// Waits until the user's last input is older than the double-click time (at most rules::CLICK_IDLE_CAP_S),
// so a synthetic click cannot merge with the user's into a double click.
void wait_for_idle_pointer(Clock& clock);
// Moves there and presses and releases the primary button `count` times in immediate succession: the one
// that windows receive as the left button, also when the user has swapped the buttons (SM_SWAPBUTTON).
void send_left_clicks(std::int64_t x, std::int64_t y, int count);
// Ctrl+A, the pause, Backspace, the pause.
void send_select_all_delete(Clock& clock, double pause_s);
// Each UTF-16 unit of `text` as one Unicode key press and release, the pause after each character.
void send_unicode_text(const std::string& text, Clock& clock, double pause_s);

}  // namespace varnholt::platform::windows
