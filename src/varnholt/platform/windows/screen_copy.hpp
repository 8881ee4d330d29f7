// A copy of what the screen shows inside a rectangle (windows on top included), through BitBlt from the
// screen into a 24-bit DIB.
#pragma once

#include "varnholt/platform/desktop.hpp"

namespace varnholt::platform::windows {

// The rectangle must have a positive width and height. Throws DesktopError when a GDI call fails.
RgbImage copy_screen(const Rect& rect);

}  // namespace varnholt::platform::windows
