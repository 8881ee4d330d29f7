# The Windows targets: UI Automation declarations generated from the IDL, static ICU and Tcl/Tk, the window
# program without a console, and everything linked statically so the program needs only system DLLs.

# Debian's mingw-w64 headers declare no UI Automation interfaces; Wine's IDL does, and widl makes them C++.
find_program(VARNHOLT_WIDL NAMES x86_64-w64-mingw32-widl widl REQUIRED)
find_path(VARNHOLT_UIA_IDL_DIR uiautomationclient.idl PATHS /usr/include/wine/wine/windows
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_uia_dir ${CMAKE_BINARY_DIR}/generated/uia)
set(_uia_headers)
foreach(_idl uiautomationcore uiautomationclient)
  add_custom_command(OUTPUT ${_uia_dir}/${_idl}.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_uia_dir}
    COMMAND ${VARNHOLT_WIDL} -I${VARNHOLT_UIA_IDL_DIR} -I/usr/x86_64-w64-mingw32/include -h
            -o ${_uia_dir}/${_idl}.h ${VARNHOLT_UIA_IDL_DIR}/${_idl}.idl
    DEPENDS ${VARNHOLT_UIA_IDL_DIR}/${_idl}.idl
    COMMENT "Generating the UI Automation declarations ${_idl}.h")
  list(APPEND _uia_headers ${_uia_dir}/${_idl}.h)
endforeach()
target_sources(varnholt PRIVATE ${_uia_headers})
# Ahead of the toolchain's own uiautomation*.h, which lack the interfaces. The tests' scripted server needs them
# too, with its generated stubs beside them.
target_include_directories(varnholt BEFORE PRIVATE ${_uia_dir})
target_include_directories(varnholt_tests BEFORE PRIVATE ${_uia_dir})

target_compile_definitions(varnholt PUBLIC U_STATIC_IMPLEMENTATION UNICODE _UNICODE)
find_library(VARNHOLT_ICU_DATA NAMES sicudt icudt REQUIRED)
find_library(VARNHOLT_ZLIB NAMES z zlib REQUIRED)
find_library(VARNHOLT_PNG NAMES png16 png REQUIRED)
find_library(VARNHOLT_TK_STUB NAMES tkstub86 REQUIRED)
find_library(VARNHOLT_TCL_STUB NAMES tclstub86 REQUIRED)
# Static Tcl/Tk: whatever links ${TCL_LIBRARY} and ${TK_LIBRARY} into the library gets their stubs and the
# system libraries they call, listed here after them (this file is read last). libtcl86 carries zlib objects
# of its own, so the real zlib follows it again.
target_compile_definitions(varnholt PUBLIC STATIC_BUILD)
# Static libraries in dependency order: ICU's data after its code, libpng's zlib after libpng.
target_link_libraries(varnholt PUBLIC ${VARNHOLT_ICU_DATA} ${VARNHOLT_PNG} ${VARNHOLT_ZLIB}
  ${VARNHOLT_TK_STUB} ${VARNHOLT_TCL_STUB} ${VARNHOLT_ZLIB}
  netapi32 userenv ws2_32 comdlg32 imm32 comctl32 uxtheme uuid ole32 oleaut32 user32 gdi32 shell32 advapi32
  kernel32)
foreach(_target varnholt_app varnholt_tests)
  target_link_options(${_target} PRIVATE -static -static-libgcc -static-libstdc++)
endforeach()
# Tk's resources and the manifest, compiled into the program.
enable_language(RC)
get_filename_component(_deps_root ${VARNHOLT_TCL_STUB} DIRECTORY)
target_sources(varnholt_app PRIVATE src/varnholt/platform/windows/varnholt_app.rc)
set_property(SOURCE src/varnholt/platform/windows/varnholt_app.rc APPEND PROPERTY INCLUDE_DIRECTORIES
  ${_deps_root}/../share/tk-rc ${CMAKE_SOURCE_DIR}/src/varnholt/platform/windows)
# A window program with the Unicode wmain: Windows opens no console for it. The tests keep gtest's main.
target_link_options(varnholt_app PRIVATE -mwindows -municode)

# The Tcl/Tk library scripts beside the programs in the build tree too, where bundled_tcl_library looks.
get_filename_component(_tcl_scripts ${TCL_LIBRARY} DIRECTORY)
foreach(_folder tcl8.6 tk8.6 tcl8)
  if(EXISTS ${_tcl_scripts}/${_folder})
    add_custom_command(TARGET varnholt_app POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${_tcl_scripts}/${_folder} $<TARGET_FILE_DIR:varnholt_app>/lib/${_folder})
  endif()
endforeach()

# The tests' second program: a window of another process, and a target for the process start.
add_executable(varnholt_test_helper tests/windows_test_helper.cpp)
target_compile_definitions(varnholt_test_helper PRIVATE UNICODE _UNICODE)
target_link_options(varnholt_test_helper PRIVATE -static -static-libgcc -static-libstdc++ -municode -mwindows)
# The tests also look for the Tcl/Tk scripts the program's build puts beside it.
add_dependencies(varnholt_tests varnholt_test_helper varnholt_app)
target_compile_definitions(varnholt_tests PRIVATE "VARNHOLT_TEST_HELPER_PATH=\"$<TARGET_FILE:varnholt_test_helper>\"")
# The tests read the program's version resource.
target_link_libraries(varnholt_tests PRIVATE version)
