# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX threads variant). Libraries
# and packages are searched only in the MinGW sysroot and in the staging folder that
# scripts/windows-deps.sh fills, so no header of the host's C library can slip in.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT RIVO_WINDOWS_STAGE)
  get_filename_component(RIVO_WINDOWS_STAGE "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/stage"
                         ABSOLUTE)
endif()
set(RIVO_WINDOWS_STAGE "${RIVO_WINDOWS_STAGE}" CACHE PATH "Staged headers and libraries for Windows")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${RIVO_WINDOWS_STAGE}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and test discovery run the Windows programs through Wine, in the build's own prefix.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
endif()
