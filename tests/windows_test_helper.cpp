// A second program for the Windows backend's tests. Without arguments (as the process start runs it) it
// writes its working folder and argument count (UTF-8) to started.txt there and ends. With "window CLASS TITLE" it
// shows a popup window of that class and title until the window is closed, so that tests meet a window of
// another process.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, w, l);
}

int show_window(const wchar_t* class_name, const wchar_t* title) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = class_name;
  RegisterClassExW(&window_class);
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, class_name, title, WS_POPUP | WS_VISIBLE, 300, 200, 320, 240,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return 2;
  // Never outlives a test run that forgot it.
  SetTimer(window, 1, 60000, [](HWND w, UINT, UINT_PTR, DWORD) { DestroyWindow(w); });
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"window") return show_window(argv[2], argv[3]);
  wchar_t folder[MAX_PATH * 4];
  DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, folder);
  std::wstring line = std::wstring(folder, length) + L"|" + std::to_wstring(argc);
  std::string utf8(line.size() * 4, '\0');
  int bytes = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(),
                                  static_cast<int>(utf8.size()), nullptr, nullptr);
  FILE* out = _wfopen(L"started.txt", L"wb");
  if (out == nullptr) return 1;
  std::fwrite(utf8.data(), 1, static_cast<size_t>(bytes), out);
  std::fclose(out);
  return 0;
}
