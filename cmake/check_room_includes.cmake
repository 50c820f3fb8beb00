# cmake -DROOMS=<rooms file> -DSOURCE_DIR=<source root> [-DSTAMP=<file>] -P check_room_includes.cmake
# Reads every include of the rooms' files and judges it by the file it names,
# however it is written: "x.hpp" beside the including file first, else from
# the source root, as the compiler finds it; <x.hpp> from the source root.
# Fails, naming each, on an include of a layer above the library's, into a
# room of its own layer that the including room does not use, or into no room
# at all. An include of a layer below, or of nothing in a layer, passes. The
# rooms file is written by pexlor_check_rooms (rooms.cmake).
cmake_minimum_required(VERSION 3.25)
include("${ROOMS}")
set(layers ${prefix} ${layers_below} ${layers_above})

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

# The path from the source root of the file `written` names in `file`, empty
# when it names nothing in a layer (a library's or the system's header).
function(named_by file delimiter written out)
  set(named "${written}")
  if(delimiter STREQUAL "\"")
    cmake_path(GET file PARENT_PATH folder)
    cmake_path(APPEND SOURCE_DIR "${folder}" "${written}" OUTPUT_VARIABLE beside)
    if(EXISTS "${beside}")
      cmake_path(NORMAL_PATH beside)
      cmake_path(RELATIVE_PATH beside BASE_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE named)
    endif()
  endif()
  string(REGEX REPLACE "/.*" "" top "${named}")
  if(NOT named MATCHES "/" OR NOT top IN_LIST layers)
    set(named "")
  endif()
  set(${out} "${named}" PARENT_SCOPE)
endfunction()

set(refused "")
foreach(room IN LISTS rooms)
  foreach(file IN LISTS room_${room}_files)
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^\">]*)[\">]")
        continue()
      endif()
      set(delimiter "${CMAKE_MATCH_1}")
      set(written "${CMAKE_MATCH_2}")
      named_by("${file}" "${delimiter}" "${written}" included)
      if(NOT included)
        continue()
      endif()
      set(spelling "")
      if(delimiter STREQUAL "<")
        set(spelling " (written <${written}>)")
      elseif(NOT written STREQUAL included)
        set(spelling " (written \"${written}\")")
      endif()
      string(REGEX REPLACE "/.*" "" layer "${included}")
      if(layer IN_LIST layers_below)
        continue()
      elseif(layer IN_LIST layers_above)
        string(APPEND refused
          "\n  ${file} includes ${included}${spelling} of the ${layer} layer, which stands above ${prefix}/")
        continue()
      endif()
      owner_of("${included}" owner)
      if(NOT owner)
        string(APPEND refused "\n  ${file} includes ${included}${spelling}, which no room of ${prefix}/ holds")
      elseif(NOT owner STREQUAL room AND NOT owner IN_LIST room_${room}_uses)
        string(APPEND refused
          "\n  ${file} includes ${included}${spelling} of the ${owner} room, which the ${room} room does not use")
      endif()
    endforeach()
  endforeach()
endforeach()

if(refused)
  message(FATAL_ERROR "Includes of ${prefix}/'s rooms that its layer and its CMakeLists.txt do not allow:${refused}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
