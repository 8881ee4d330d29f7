// x11_screen.hpp for the Windows test program: the screen copy of the Windows backend (a window program's
// screen under Wine is the X server that scripts/wine-run gives it, so no server of the test's own is made).
#include "varnholt/platform/windows/screen_copy.hpp"
#include "x11_screen.hpp"

namespace varnholt::testing {

platform::RgbImage grab_screen(TkInterp&, int x, int y, int width, int height) {
  return platform::windows::copy_screen({x, y, x + width, y + height});
}

PrivateXServer::PrivateXServer() = default;
PrivateXServer::~PrivateXServer() = default;

}  // namespace varnholt::testing
