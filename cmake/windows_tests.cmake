# The Windows test program: the portable suite without the tests that need POSIX calls or Linux-only tools,
# plus the tests of the Windows backend against real Win32 windows.
list(REMOVE_ITEM VARNHOLT_AUTOMATION_TESTS
  tests/process_test.cpp)          # POSIX process start and waitpid; the Windows start is tested below
list(REMOVE_ITEM VARNHOLT_BATCH_TESTS
  tests/workbook_export_test.cpp)  # reads the workbook back with Debian's /usr/bin/python3 and openpyxl
list(APPEND VARNHOLT_AUTOMATION_TESTS
  tests/windows_desktop_contract_test.cpp
  tests/windows_desktop_test.cpp
  tests/windows_test_windows.cpp)
