#include "x11_screen.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tk.h>

#include <stdexcept>

namespace varnholt::testing {

namespace {

// The channel of `pixel` under `mask`, scaled to 8 bits.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long maximum = mask >> shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / maximum);
}

}  // namespace

platform::RgbImage grab_screen(TkInterp& tk, int x, int y, int width, int height) {
  Display* display = Tk_Display(Tk_MainWindow(tk.raw()));
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) throw std::runtime_error("XGetImage failed");
  platform::RgbImage rgb{width, height, {}};
  rgb.pixels.reserve(static_cast<std::size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      rgb.pixels.push_back(channel(pixel, image->red_mask));
      rgb.pixels.push_back(channel(pixel, image->green_mask));
      rgb.pixels.push_back(channel(pixel, image->blue_mask));
    }
  }
  XDestroyImage(image);
  return rgb;
}

}  // namespace varnholt::testing
