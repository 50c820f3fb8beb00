# ccache for every preset, its folder beside the cross-built libraries, keyed
# so that another checkout of the same sources (CI's fresh clone) hits it:
# paths under the source tree are hashed relative (base_dir), the working
# directory is left out (hash_dir off), and objects carry relative paths
# (-ffile-prefix-map), so a hit is also correct for the new checkout.
option(PEXLOR_COMPILER_CACHE "Cache compiler output with ccache" OFF)
if(NOT PEXLOR_COMPILER_CACHE)
  return()
endif()

find_program(PEXLOR_CCACHE_EXECUTABLE ccache NO_CMAKE_FIND_ROOT_PATH)
if(NOT PEXLOR_CCACHE_EXECUTABLE)
  message(WARNING "ccache not found (run tools/setup/setup.sh): building without a compiler cache")
  return()
endif()

if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(cache_home "$ENV{XDG_CACHE_HOME}")
else()
  set(cache_home "$ENV{HOME}/.cache")
endif()
set(PEXLOR_CCACHE_DIR "${cache_home}/pexlor/ccache" CACHE PATH "ccache's folder")

# The settings travel on the command line, so a bare `ninja` in the build
# tree uses them too.
# ccache's default 5 GB holds less than one set of the four presets' objects
# (debug info, sanitizers): it evicted half of a warm build.
set(PEXLOR_CCACHE_MAXSIZE "20G" CACHE STRING "ccache's size limit")
set(launcher /usr/bin/env "CCACHE_DIR=${PEXLOR_CCACHE_DIR}" "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
  CCACHE_NOHASHDIR=true "CCACHE_MAXSIZE=${PEXLOR_CCACHE_MAXSIZE}" "${PEXLOR_CCACHE_EXECUTABLE}")
set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})

# __FILE__, assertion texts and debug info name files relative to the source
# tree (the build trees are inside it).
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
