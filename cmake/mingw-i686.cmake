# Cross toolchain for the 32-bit Windows module: mingw-w64, i686, posix-thread compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)

# Without the cross compiler, stop before CMake looks for one: a configure that fails later,
# in its search for compilers, leaves empty flags in the cache (no -O2 for Release), which the
# next configure, once the compiler is there, would keep.
find_program(FILTER_MINGW_CXX ${TOOLCHAIN_PREFIX}-g++-posix)
if(NOT FILTER_MINGW_CXX)
  unset(FILTER_MINGW_CXX CACHE)
  message(FATAL_ERROR "The cross compiler ${TOOLCHAIN_PREFIX}-g++-posix is missing: install "
                      "g++-mingw-w64-i686-posix (make windows does, as root), then configure again.")
endif()

set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_DLLTOOL ${TOOLCHAIN_PREFIX}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine.
find_program(WINE_PROGRAM wine)
if(WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
endif()

# Every processor that runs a current Windows has SSE2: take it as the baseline (the compiler's
# own default for this target is the Pentium Pro, without it).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mtune=generic")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mtune=generic")
