# Cross build for Windows x64 with MinGW-w64 (posix threads flavour).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries built for MinGW by scripts/install-deps.sh (OpenSSL, minizip).
if(NOT ORVELLE_MINGW_PREFIX)
  if(DEFINED ENV{ORVELLE_DEPS_CACHE})
    set(_cache "$ENV{ORVELLE_DEPS_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(_cache "$ENV{XDG_CACHE_HOME}/orvelle-deps")
  else()
    set(_cache "$ENV{HOME}/.cache/orvelle-deps")
  endif()
  set(ORVELLE_MINGW_PREFIX "${_cache}/mingw64-current" CACHE PATH "MinGW prefix with OpenSSL and minizip")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${ORVELLE_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
