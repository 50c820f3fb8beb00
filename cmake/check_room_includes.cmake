# cmake -DROOMS=<rooms file> -DSOURCE_DIR=<source root> [-DSTAMP=<file>] -P check_room_includes.cmake
# Reads every include of the rooms' files, and of the library's other files
# (its tests, fuzzers, benchmarks, the program's entry), and judges it by the
# real file it names, however it is written: "x.hpp" beside the including
# file first, else from the source root, as the compiler finds it; <x.hpp>
# from the source root. Either is normalised and its links resolved, so
# `./`, `..` through another room and a linked header or folder all name the
# file they reach. Comments and continued lines inside the directive are read
# as the compiler reads them, and an include whose operand is not a literal
# name (a macro) is refused: no one could tell what it reaches.
#
# A room's file fails, naming each, on an include of a layer above the
# library's, into a room of its own layer that its room does not use, into no
# room at all, or of a file in the tree outside the layers (tools/,
# libraries/). The library's other files are judged by its layer alone: they
# may reach any room of it, the layers below and the tree outside the layers
# (tests/support/), never a layer above. An include of a layer below, or of a
# header outside the tree, passes. The rooms file is written by
# pexlor_check_rooms (rooms.cmake).
cmake_minimum_required(VERSION 3.25)
include("${ROOMS}")
set(layers ${prefix} ${layers_below} ${layers_above})
# The tree as the real paths of its files see it, should the root itself be reached through a link.
file(REAL_PATH "${SOURCE_DIR}" SOURCE_DIR)

# An include directive as the compiler's preprocessor sees it: at the start
# of a line, or after a block comment that ends on it; `#` or its digraph,
# with blanks or block comments anywhere between the parts.
set(comment "/\\*([^*]|\\*+[^*/])*\\*+/")
set(gap "([ \t]|${comment})*")
set(directive "\n([^\n]*\\*/)?${gap}(#|%:)${gap}(include_next|include|import)")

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

# The file `written` names in `file`: its real path from the source root, an
# absolute path when it lies outside the tree, or empty when it names nothing
# in the tree (a library's or the system's header). A name found nowhere is
# still judged by where it points from the root, so a missing header of a
# layer is not let through.
function(named_by file delimiter written out)
  set(candidates "")
  if(delimiter STREQUAL "\"")
    cmake_path(GET file PARENT_PATH folder)
    list(APPEND candidates "${SOURCE_DIR}/${folder}/${written}")
  endif()
  list(APPEND candidates "${SOURCE_DIR}/${written}")
  foreach(candidate IN LISTS candidates)
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      file(REAL_PATH "${candidate}" real)
      cmake_path(IS_PREFIX SOURCE_DIR "${real}" NORMALIZE inside)
      if(inside)
        cmake_path(RELATIVE_PATH real BASE_DIRECTORY "${SOURCE_DIR}")
      endif()
      set(${out} "${real}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  cmake_path(SET named NORMALIZE "${written}")
  string(REGEX REPLACE "/.*" "" top "${named}")
  if(NOT named MATCHES "/" OR NOT top IN_LIST layers)
    set(named "")
  endif()
  set(${out} "${named}" PARENT_SCOPE)
endfunction()

# Appends to `refused` the refusals of the includes of `file`, a room's file
# when `room` is given, else one judged by the library's layer alone.
function(check_file file room)
  file(READ "${SOURCE_DIR}/${file}" content)
  # As the compiler does before anything else: a backslash at a line's end joins the next line to it.
  string(REGEX REPLACE "\\\\\r?\n" "" content "${content}")
  # A list of the directives must not split inside one.
  string(REPLACE ";" " " content "${content}")
  string(REGEX MATCHALL "${directive}[^\n]*" found "\n${content}")
  set(refusals "${refused}")
  foreach(match IN LISTS found)
    string(REGEX REPLACE "^${directive}${gap}" "" operand "${match}")
    if(operand MATCHES "^\"([^\"]*)\"")
      set(delimiter "\"")
    elseif(operand MATCHES "^<([^>]*)>")
      set(delimiter "<")
    else()
      string(STRIP "${match}" line)
      string(APPEND refusals "\n  ${file} has `${line}`, whose operand is not a file's name in quotes or brackets")
      continue()
    endif()
    set(written "${CMAKE_MATCH_1}")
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
      string(APPEND refusals
        "\n  ${file} includes ${included}${spelling} of the ${layer} layer, which stands above ${prefix}/")
      continue()
    elseif(NOT layer IN_LIST layers OR NOT included MATCHES "/")
      if(room)
        string(APPEND refusals
          "\n  ${file} includes ${included}${spelling}, which stands outside the layers")
      endif()
      continue()
    elseif(NOT room)
      continue()
    endif()
    owner_of("${included}" owner)
    if(NOT owner)
      string(APPEND refusals "\n  ${file} includes ${included}${spelling}, which no room of ${prefix}/ holds")
    elseif(NOT owner STREQUAL room AND NOT owner IN_LIST room_${room}_uses)
      string(APPEND refusals
        "\n  ${file} includes ${included}${spelling} of the ${owner} room, which the ${room} room does not use")
    endif()
  endforeach()
  set(refused "${refusals}" PARENT_SCOPE)
endfunction()

set(refused "")
foreach(room IN LISTS rooms)
  foreach(file IN LISTS room_${room}_files)
    check_file("${file}" ${room})
  endforeach()
endforeach()
foreach(file IN LISTS layer_files)
  check_file("${file}" "")
endforeach()

if(refused)
  message(FATAL_ERROR "Includes of ${prefix}/'s files that its layer and its CMakeLists.txt do not allow:${refused}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
