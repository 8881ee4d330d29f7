// The native entry point on Windows: the Unicode command line, converted to UTF-8. The program is a window
// program (no console of its own); when started with its standard streams redirected to a file or a pipe,
// the C runtime's stdout and stderr still write there, and when started from a console they attach to it so
// that --version and --help are seen.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "varnholt/platform/entry.hpp"
#include "varnholt/platform/windows/wide.hpp"

namespace {

bool stream_is_usable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A GUI program's CRT streams are bound to whatever handles it inherited; a console parent gives none, so the
// parent's console is borrowed for them.
void connect_standard_streams() {
  bool out_ok = stream_is_usable(STD_OUTPUT_HANDLE);
  bool err_ok = stream_is_usable(STD_ERROR_HANDLE);
  if (out_ok && err_ok) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out_ok) std::freopen("CONOUT$", "w", stdout);
  if (!err_ok) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  connect_standard_streams();
  // UTF-8 bytes pass through unchanged; a console shows them as UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(varnholt::platform::windows::to_utf8(argv[i]));
  int status = varnholt::platform::program_main(std::move(arguments));
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}
