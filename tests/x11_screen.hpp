// What the X11 screen (Xvfb in the tests) shows in a rectangle, read through the display that Tk draws on.
// Kept apart so that X11's macros stay out of the test files.
#pragma once

#include "varnholt/platform/rgb_image.hpp"
#include "varnholt/tk_interp.hpp"

namespace varnholt::testing {

// The root window's pixels at (x, y) of `width` by `height`. Throws std::runtime_error when X11 refuses.
platform::RgbImage grab_screen(TkInterp& tk, int x, int y, int width, int height);

}  // namespace varnholt::testing
