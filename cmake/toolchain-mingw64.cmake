# Cross-compiling the Windows program with mingw-w64 (posix threads: std::thread
# and std::mutex need winpthreads): the compilers and sysroot of the library
# toolchain, plus our cross-built libraries and Wine to run the tests.
include("${CMAKE_CURRENT_LIST_DIR}/../tools/setup/mingw-deps-toolchain.cmake")

# Libraries we cross-build (tools/setup/cross-build-deps.sh) live in this prefix.
set(PEXLOR_MINGW_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../.deps/mingw" CACHE PATH "cross-built libraries")
# Keep the link, not its target: a rebuilt cache entry is picked up by relinking.
get_filename_component(PEXLOR_MINGW_PREFIX "${PEXLOR_MINGW_PREFIX}" ABSOLUTE)

# One prefix a library (each cached under its own key).
file(GLOB PEXLOR_MINGW_LIBRARY_PREFIXES LIST_DIRECTORIES true "${PEXLOR_MINGW_PREFIX}/*")
list(APPEND CMAKE_FIND_ROOT_PATH ${PEXLOR_MINGW_LIBRARY_PREFIXES})
set(CMAKE_PREFIX_PATH ${PEXLOR_MINGW_LIBRARY_PREFIXES})
set(PKG_CONFIG_EXECUTABLE "" CACHE FILEPATH "no host pkg-config for the target")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/wine/run-in-wine.sh")
