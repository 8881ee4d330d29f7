# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix thread model, so std::thread works).
# The dependency prefix comes from VARNHOLT_WIN_DEPS (cache or environment); it is searched before the
# toolchain's own folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)
set(CMAKE_AR ${_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VARNHOLT_WIN_DEPS AND DEFINED ENV{VARNHOLT_WIN_DEPS})
  set(VARNHOLT_WIN_DEPS "$ENV{VARNHOLT_WIN_DEPS}")
endif()
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VARNHOLT_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH ${VARNHOLT_WIN_DEPS} /usr/${_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
