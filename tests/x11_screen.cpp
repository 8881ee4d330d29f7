#include "x11_screen.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tk.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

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

PrivateXServer::PrivateXServer() {
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(ready[0]);
    // -displayfd picks a free display number and writes it to the pipe once the server accepts clients.
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  _pid = pid;
  std::string number;
  char c = 0;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  if (const char* display = std::getenv("DISPLAY")) {
    _had_display = true;
    _previous_display = display;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
}

PrivateXServer::~PrivateXServer() {
  if (_had_display) {
    setenv("DISPLAY", _previous_display.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  kill(static_cast<pid_t>(_pid), SIGTERM);
  waitpid(static_cast<pid_t>(_pid), nullptr, 0);
}

}  // namespace varnholt::testing
