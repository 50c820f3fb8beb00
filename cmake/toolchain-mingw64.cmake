# Cross-compiling the Windows program with mingw-w64 (posix threads: std::thread
# and std::mutex need winpthreads): the compilers and sysroot of the library
# toolchain, plus our cross-built libraries and Wine to run the tests.
include("${CMAKE_CURRENT_LIST_DIR}/../tools/setup/mingw-deps-toolchain.cmake")

# Libraries we cross-build (tools/setup/cross-build-deps.sh) live in this prefix.
set(pexlor_checkout_prefix "${CMAKE_CURRENT_LIST_DIR}/../.deps/mingw")
get_filename_component(pexlor_checkout_prefix "${pexlor_checkout_prefix}" ABSOLUTE)
set(PEXLOR_MINGW_PREFIX "${pexlor_checkout_prefix}" CACHE PATH "cross-built libraries")
# Keep the link, not its target: a rebuilt cache entry is picked up by relinking.
get_filename_component(PEXLOR_MINGW_PREFIX "${PEXLOR_MINGW_PREFIX}" ABSOLUTE)

# A checkout setup has not run in (a second clone on a set-up machine) links
# the machine's cached libraries itself; that builds nothing, and says what
# is not cached yet.
if(NOT CMAKE_IN_TRY_COMPILE AND PEXLOR_MINGW_PREFIX STREQUAL pexlor_checkout_prefix
   AND NOT EXISTS "${PEXLOR_MINGW_PREFIX}")
  message(STATUS "Linking the cached cross-built libraries into ${PEXLOR_MINGW_PREFIX}")
  execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../tools/setup/cross-build-deps.sh" --link-only)
endif()

# One prefix a library (each cached under its own key).
file(GLOB PEXLOR_MINGW_LIBRARY_PREFIXES LIST_DIRECTORIES true "${PEXLOR_MINGW_PREFIX}/*")
list(APPEND CMAKE_FIND_ROOT_PATH ${PEXLOR_MINGW_LIBRARY_PREFIXES})
set(CMAKE_PREFIX_PATH ${PEXLOR_MINGW_LIBRARY_PREFIXES})
set(PKG_CONFIG_EXECUTABLE "" CACHE FILEPATH "no host pkg-config for the target")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/wine/run-in-wine.sh")
