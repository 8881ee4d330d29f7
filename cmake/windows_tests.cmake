# The Windows test program: the portable suite without the tests built on POSIX processes, plus the tests of the Windows
# backend against real Win32 windows. Tests that compare against Debian's Python tools run them through Wine
# (which starts Linux programs); on Windows itself those need a Linux to run them.
list(REMOVE_ITEM VARNHOLT_AUTOMATION_TESTS
  tests/process_test.cpp)          # POSIX process start and waitpid; the Windows start is tested below
list(REMOVE_ITEM VARNHOLT_BATCH_TESTS
  tests/fuzz_cases_test.cpp)       # replays in forked children with rlimit and /proc memory figures
list(APPEND VARNHOLT_AUTOMATION_TESTS
  tests/windows_desktop_contract_test.cpp
  tests/windows_desktop_test.cpp
  tests/windows_program_test.cpp
  tests/windows_tcl_library_test.cpp
  tests/windows_thread_exit_test.cpp
  tests/windows_test_windows.cpp)
# The window's screenshots through the backend's screen copy.
list(APPEND VARNHOLT_WINDOW_TESTS tests/windows_screen.cpp)
