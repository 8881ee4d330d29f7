#include "varnholt/platform/windows/screen_copy.hpp"

#include <windows.h>

#include "varnholt/platform/desktop_rules.hpp"
#include "varnholt/platform/windows/dpi.hpp"
#include "varnholt/platform/windows/win32_error.hpp"

namespace varnholt::platform::windows {

namespace {

// Releases the GDI objects in the reverse order of their making, whatever fails.
struct ScreenCopyObjects {
  HDC screen = nullptr;
  HDC memory = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  ~ScreenCopyObjects() {
    if (previous != nullptr) SelectObject(memory, previous);
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
    if (screen != nullptr) ReleaseDC(nullptr, screen);
  }
};

}  // namespace

RgbImage copy_screen(const Rect& rect) {
  ensure_dpi_awareness();
  int width = static_cast<int>(rect.width());
  int height = static_cast<int>(rect.height());
  if (width <= 0 || height <= 0) throw DesktopError("screen copy of an empty rectangle");
  ScreenCopyObjects objects;
  objects.screen = GetDC(nullptr);
  if (objects.screen == nullptr) throw DesktopError("GetDC failed for the screen");
  objects.memory = CreateCompatibleDC(objects.screen);
  if (objects.memory == nullptr) throw DesktopError("CreateCompatibleDC failed");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  objects.bitmap = CreateDIBSection(objects.screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (objects.bitmap == nullptr || bits == nullptr) throw DesktopError("CreateDIBSection failed");
  objects.previous = SelectObject(objects.memory, objects.bitmap);
  if (!BitBlt(objects.memory, 0, 0, width, height, objects.screen, static_cast<int>(rect.left),
              static_cast<int>(rect.top), SRCCOPY | CAPTUREBLT)) {
    throw last_desktop_error("BitBlt from the screen");
  }
  GdiFlush();
  return rules::rgb_from_dib(static_cast<const std::uint8_t*>(bits), width, height, true);
}

}  // namespace varnholt::platform::windows
