# The Windows build's compiled libraries: static archives that
# tools/setup/cross-build-deps.sh cross-built, each in a prefix of its own
# linked in as ${PEXLOR_MINGW_PREFIX}/<name>.

# pexlor_mingw_library(<target> <name> [<archive>...] [LINK <libs>...] [DEFINES <defs>...]):
# an imported target for library <name>; with no archive, headers only.
function(pexlor_mingw_library target name)
  cmake_parse_arguments(ARG "" "" "LINK;DEFINES" ${ARGN})
  set(prefix "${PEXLOR_MINGW_PREFIX}/${name}")
  if(NOT EXISTS "${prefix}/.complete")
    message(FATAL_ERROR "The cross-built ${name} is missing from ${prefix}: "
      "tools/setup/cross-build-deps.sh --link-only links the machine's cached build in seconds; "
      "tools/setup/setup.sh builds it when the cache lacks it")
  endif()
  # Re-run CMake when cross-build-deps.sh points the link at another build.
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${prefix}/.complete")

  set(archives "")
  foreach(archive IN LISTS ARG_UNPARSED_ARGUMENTS)
    set(path "${prefix}/lib/${archive}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "Missing ${path}: run tools/setup/setup.sh")
    endif()
    list(APPEND archives "${path}")
  endforeach()

  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}"
    # Archives in dependency order, then the system libraries they need.
    INTERFACE_LINK_LIBRARIES "${archives};${ARG_LINK}")
endfunction()
