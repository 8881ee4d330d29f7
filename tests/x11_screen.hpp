// What the X11 screen (Xvfb in the tests) shows in a rectangle, read through the display that Tk draws on.
// Kept apart so that X11's macros stay out of the test files. The Windows test program has its own
// (windows_screen.cpp: the backend's screen copy, and no server of its own).
#pragma once

#include <string>

#include "varnholt/platform/rgb_image.hpp"
#include "varnholt/tk_interp.hpp"

namespace varnholt::testing {

// The root window's pixels at (x, y) of `width` by `height`. Throws std::runtime_error when X11 refuses.
platform::RgbImage grab_screen(TkInterp& tk, int x, int y, int width, int height);

// An Xvfb server of the test's own, with DISPLAY pointing at it while the object lives. Window tests share one
// display under ctest, and a screen copy of a shared display shows whichever test's window lies on top.
// Throws std::runtime_error when Xvfb cannot be started.
class PrivateXServer {
 public:
  PrivateXServer();
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

 private:
  long _pid = 0;
  std::string _previous_display;
  bool _had_display = false;
};

}  // namespace varnholt::testing
