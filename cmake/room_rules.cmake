# What the rooms of a layer may reach, shared by the check of their include
# lines (check_room_includes.cmake) and that of what the compiler read for
# them (check_room_reads.cmake), each of which includes the rooms file first.
set(layers ${prefix} ${layers_below} ${layers_above})
# The tree as the real paths of its files see it, should the root itself be
# reached through a link; a missing file's absolute path may start with the
# root as it was spelt.
set(given_source_dir "${SOURCE_DIR}")
file(REAL_PATH "${SOURCE_DIR}" SOURCE_DIR)

# The room a path below the library's folder belongs to: the one that claims
# it, else the one whose folder holds it; none for a folder of no room.
function(owner_of path out)
  string(LENGTH "${prefix}/" length)
  string(SUBSTRING "${path}" ${length} -1 below)
  string(REGEX REPLACE "/.*" "" folder "${below}")
  set(holder "")
  foreach(room IN LISTS rooms)
    if(path IN_LIST room_${room}_claims)
      set(${out} ${room} PARENT_SCOPE)
      return()
    elseif(folder IN_LIST room_${room}_folders)
      set(holder ${room})
    endif()
  endforeach()
  set(${out} "${holder}" PARENT_SCOPE)
endfunction()

# The path from the source root of the file the absolute `path` reaches, its
# links resolved; empty when that lies outside the tree or below one of the
# `skipped` folders (absolute real paths: a build tree inside the source
# tree). A path that reaches nothing is judged as spelt, so a missing header
# of a layer is not let through.
function(tree_path path skipped out)
  if(EXISTS "${path}")
    file(REAL_PATH "${path}" real)
  else()
    cmake_path(SET real NORMALIZE "${path}")
    cmake_path(IS_PREFIX given_source_dir "${real}" NORMALIZE spelt_inside)
    if(spelt_inside)
      cmake_path(RELATIVE_PATH real BASE_DIRECTORY "${given_source_dir}")
      set(real "${SOURCE_DIR}/${real}")
    endif()
  endif()
  foreach(folder IN LISTS skipped)
    cmake_path(IS_PREFIX folder "${real}" NORMALIZE below)
    if(below)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  cmake_path(IS_PREFIX SOURCE_DIR "${real}" NORMALIZE inside)
  if(inside)
    cmake_path(RELATIVE_PATH real BASE_DIRECTORY "${SOURCE_DIR}")
    set(${out} "${real}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Why a file of `room` (or, when it is empty, one judged by the library's
# layer alone) may not reach `included`, a path from the source root, when
# its room may reach the rooms `reach` besides its own: the end of the
# refusal's sentence, or empty when it may. `outside` (the tree outside the
# layers) is refused to a room only when `refuse_outside` is true.
function(refusal_of included room reach refuse_outside out)
  set(${out} "" PARENT_SCOPE)
  string(REGEX REPLACE "/.*" "" layer "${included}")
  if(layer IN_LIST layers_below)
    return()
  elseif(layer IN_LIST layers_above)
    set(${out} " of the ${layer} layer, which stands above ${prefix}/" PARENT_SCOPE)
    return()
  elseif(NOT layer IN_LIST layers OR NOT included MATCHES "/")
    if(room AND refuse_outside)
      set(${out} ", which stands outside the layers" PARENT_SCOPE)
    endif()
    return()
  elseif(NOT room)
    return()
  endif()
  owner_of("${included}" owner)
  if(NOT owner)
    set(${out} ", which no room of ${prefix}/ holds" PARENT_SCOPE)
  elseif(NOT owner STREQUAL room AND NOT owner IN_LIST reach)
    set(${out} " of the ${owner} room, which the ${room} room does not use" PARENT_SCOPE)
  endif()
endfunction()

# Fails, under `heading`, with the refusals gathered in `refused`, if any;
# else marks the check done in STAMP, if given.
function(report_refusals heading)
  if(refused)
    message(FATAL_ERROR "${heading}:${refused}")
  endif()
  if(STAMP)
    file(TOUCH "${STAMP}")
  endif()
endfunction()
