# Cross-compiling the Windows program with mingw-w64 (posix threads: std::thread
# and std::mutex need winpthreads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

# Libraries we cross-build (tools/setup/cross-build-deps.sh) live in this prefix.
set(PEXLOR_MINGW_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../.deps/mingw" CACHE PATH "cross-built libraries")
# Keep the link, not its target: a rebuilt cache entry is picked up by relinking.
get_filename_component(PEXLOR_MINGW_PREFIX "${PEXLOR_MINGW_PREFIX}" ABSOLUTE)

set(CMAKE_FIND_ROOT_PATH /usr/${triple} "${PEXLOR_MINGW_PREFIX}")
set(CMAKE_PREFIX_PATH "${PEXLOR_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZLIB_USE_STATIC_LIBS ON)
set(PKG_CONFIG_EXECUTABLE "" CACHE FILEPATH "no host pkg-config for the target")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/wine/run-in-wine.sh")
