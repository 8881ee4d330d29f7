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

# The scripted UI Automation server: stub bodies for every method of the interfaces it serves, generated from
# widl's declarations, so the fake spells out only what it answers.
list(APPEND VARNHOLT_AUTOMATION_TESTS tests/scripted_uia.cpp tests/stand_in_qq.cpp tests/windows_uia_desktop_test.cpp
  tests/windows_qq_lookup_test.cpp)
# A batch through the window on the Windows platform, against the stand-in QQ.
list(APPEND VARNHOLT_WINDOW_TESTS tests/gui_windows_batch_test.cpp)
set(VARNHOLT_UIA_STUBS ${CMAKE_BINARY_DIR}/generated/uia/uia_stubs.hpp)
add_custom_command(OUTPUT ${VARNHOLT_UIA_STUBS}
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/cmake/uia_stubs.py ${CMAKE_BINARY_DIR}/generated/uia/uiautomationclient.h
          ${VARNHOLT_UIA_STUBS} IUIAutomation IUIAutomationElement IUIAutomationElementArray IUIAutomationCondition
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/uia_stubs.py ${CMAKE_BINARY_DIR}/generated/uia/uiautomationclient.h
  COMMENT "Generating the scripted UI Automation server's stubs")
list(APPEND VARNHOLT_AUTOMATION_TESTS ${VARNHOLT_UIA_STUBS})
