# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads:
# the win32 flavour of GCC 12 has no std::thread). SG_WIN_PREFIX names the
# folder of cross-built libraries; ctest runs the .exe files under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SG_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${SG_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SG_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${SG_MINGW}-windres)

if(NOT SG_WIN_PREFIX AND DEFINED ENV{SG_WIN_PREFIX})
  set(SG_WIN_PREFIX $ENV{SG_WIN_PREFIX})
endif()
# Try-compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SG_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${SG_MINGW} ${SG_WIN_PREFIX})
set(CMAKE_PREFIX_PATH ${SG_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
