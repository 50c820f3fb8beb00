# cmake -DROOMS=<rooms file> -DSOURCE_DIR=<source root> [-DSTAMP=<file>] -P check_room_includes.cmake
# Reads every include of the rooms' files, and of the library's other files
# (its tests, fuzzers, benchmarks, the program's entry), and judges it by the
# real file it names: "x.hpp" beside the including file first, else from the
# source root, as the compiler finds it; <x.hpp> from the source root; an
# absolute name as it stands. Each is normalised and its links resolved, so
# `./`, `..` through another room, an absolute path and a linked header or
# folder all name the file they reach. The text is read as the compiler's
# preprocessor reads it: any line end (LF, CR LF, a lone CR), continued
# lines (a backslash before the line end, blanks between them or not), a
# byte order mark, every blank it skips (space, tab, form feed, vertical
# tab) and comments before and inside the directive, and the digraph of `#`.
# An include whose operand is not a literal name (a macro) is refused: no one
# could tell what it reaches; so is a file holding a NUL byte, which the
# compiler skips as a blank but past which this check cannot read. What the
# text cannot show (a name found through another include folder, a file of a
# suffix no room gathers) is left to the check of what the compiler read
# (check_room_reads.cmake).
#
# A room's file fails, naming each, on an include of a layer above the
# library's, into a room of its own layer that its room does not use, into no
# room at all, or of a file in the tree outside the layers (tools/,
# libraries/). The library's other files are judged by its layer alone: they
# may reach any room of it, the layers below and the tree outside the layers
# (tests/support/), never a layer above. An include of a layer below, or of a
# header outside the tree, passes. An include the compiler would not read
# (inside a block comment, a raw string or `#if 0`) is judged all the same.
# The rooms file is written by pexlor_check_rooms (rooms.cmake).
cmake_minimum_required(VERSION 3.25)
include("${ROOMS}")
include("${CMAKE_CURRENT_LIST_DIR}/room_rules.cmake")

# An include directive as the compiler's preprocessor sees it: at the start
# of a line, or after a block comment that ends on it; `#` or its digraph,
# with blanks or block comments anywhere between the parts.
string(ASCII 11 vertical_tab)
string(ASCII 12 form_feed)
set(blank "[ \t${vertical_tab}${form_feed}]")
set(comment "/\\*([^*]|\\*+[^*/])*\\*+/")
set(gap "(${blank}|${comment})*")
set(directive "\n([^\n]*\\*/)?${gap}(#|%:)${gap}(include_next|include|import)")
string(ASCII 239 187 191 byte_order_mark)

# The file `written` names in `file`: its real path from the source root, an
# absolute path when a name in the tree leads out of it, or empty when it
# names nothing in the tree (a library's or the system's header). A name
# found nowhere is still judged by where it points from the root, so a
# missing header of a layer is not let through.
function(named_by file delimiter written out)
  cmake_path(IS_ABSOLUTE written absolute)
  if(absolute)
    tree_path("${written}" "" named)
    set(${out} "${named}" PARENT_SCOPE)
    return()
  endif()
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
  set(refusals "${refused}")
  file(READ "${SOURCE_DIR}/${file}" content)
  # The regular expressions read a text only up to its first NUL byte.
  string(LENGTH "${content}" length)
  string(REGEX MATCH "^.*" readable "${content}")
  string(LENGTH "${readable}" readable_length)
  if(NOT readable_length EQUAL length)
    string(APPEND refusals "\n  ${file} holds a NUL byte, past which its includes cannot be read")
    set(refused "${refusals}" PARENT_SCOPE)
    return()
  endif()
  # As the compiler does before anything else: a byte order mark is skipped,
  # every line end is one, and a backslash at a line's end (blanks after it
  # or not) joins the next line to it.
  string(REGEX REPLACE "^${byte_order_mark}" "" content "${content}")
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\r" "\n" content "${content}")
  string(REGEX REPLACE "\\\\${blank}*\n" "" content "${content}")
  # A list of the directives must not split inside one, nor join two: `;`
  # separates its items and a `[` holds the separators up to its `]`.
  string(REPLACE ";" " " content "${content}")
  string(REPLACE "[" " " content "${content}")
  string(REPLACE "]" " " content "${content}")
  string(REGEX MATCHALL "${directive}[^\n]*" found "\n${content}")
  if(room)
    set(reach ${room_${room}_uses})
  else()
    set(reach "")
  endif()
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
    refusal_of("${included}" "${room}" "${reach}" TRUE why)
    if(why)
      string(APPEND refusals "\n  ${file} includes ${included}${spelling}${why}")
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
report_refusals("Includes of ${prefix}/'s files that its layer and its CMakeLists.txt do not allow")
