# cmake -DROOMS=<rooms file> -DOBJECTS=<objects file> -DSOURCE_DIR=<source root>
#       -DBUILD_DIR=<build tree> -DNINJA=<ninja> -DWORK=<folder> [-DSTAMP=<file>]
#       -P check_room_reads.cmake
# Judges every file of the source tree the compiler read for a layer's
# objects, as the compiler itself recorded it (-MD), whatever include line or
# include folder led there: a room's objects may have read the files of its
# own room, of the rooms it uses and of theirs, and of the layers below; the
# layer's other objects (its tests, fuzzers, benchmarks, fixtures, the
# program) any of its own layer's and below. None may have read a file of a
# layer above. Files outside the layers pass: the system's and the
# libraries' headers, the build tree's, and the tree's tools/ and
# libraries/, a room's include of which the check of the include lines
# refuses (check_room_includes.cmake). That check also reads what no compile
# of this build records: another platform's backends, a template, a header
# nobody includes yet, a resource script (windres writes no dependency
# file). Objects compiled in units of several sources are judged as one:
# their sources are all of one room.
#
# Ninja reads each compile's dependency file into its deps log (.ninja_deps)
# and deletes it. The log is appended to by the running build, and loading a
# log whose last record is half written truncates it, so the check loads a
# copy of its own, which holds every record of the objects it judges: Ninja
# writes a compile's record before it starts anything that depends on it.
cmake_minimum_required(VERSION 3.25)
include("${ROOMS}")
include("${OBJECTS}")
include("${CMAKE_CURRENT_LIST_DIR}/room_rules.cmake")
file(REAL_PATH "${BUILD_DIR}" real_build_dir)

file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${BUILD_DIR}/.ninja_deps" "${WORK}/.ninja_deps")
# The copy's nodes are named by the log itself; no build statement is needed.
file(WRITE "${WORK}/build.ninja" "")

# The rooms a room reaches through its uses, and theirs.
function(reach_of room out)
  set(reached "")
  set(next ${room_${room}_uses})
  while(next)
    list(POP_FRONT next used)
    if(NOT used IN_LIST reached)
      list(APPEND reached ${used})
      list(APPEND next ${room_${used}_uses})
    endif()
  endwhile()
  set(${out} ${reached} PARENT_SCOPE)
endfunction()

# Appends to `refused` the refusals of what the compiler read for `objects`
# (absolute paths), compiled for `room`, or judged by the layer alone when
# it is empty.
function(check_objects objects room)
  if(NOT objects)
    return()
  endif()
  set(names "")
  foreach(object IN LISTS objects)
    cmake_path(RELATIVE_PATH object BASE_DIRECTORY "${BUILD_DIR}" OUTPUT_VARIABLE name)
    cmake_path(NORMAL_PATH name)
    list(APPEND names "${name}")
  endforeach()
  if(room)
    set(listing "${WORK}/${room}.txt")
    set(kind "compiled for the ${room} room")
    reach_of(${room} reach)
  else()
    set(listing "${WORK}/layer.txt")
    set(kind "compiled outside ${prefix}/'s rooms")
    set(reach "")
  endif()
  # -n: nothing of the copy is rewritten, so no record is dropped from it.
  execute_process(COMMAND "${NINJA}" -n -C "${WORK}" -t deps ${names}
                  OUTPUT_FILE "${listing}" ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed)
    string(APPEND refused "\n  ninja could not tell what the compiler read for the objects ${kind}: ${error}")
    return(PROPAGATE refused)
  endif()
  file(STRINGS "${listing}" unrecorded REGEX ": deps not found$")
  foreach(line IN LISTS unrecorded)
    string(REGEX REPLACE ": deps not found$" "" object "${line}")
    string(APPEND refused "\n  ${object}, ${kind}, has no record of what the compiler read for it")
  endforeach()
  file(STRINGS "${listing}" reads REGEX "^    ")
  list(TRANSFORM reads REPLACE "^    " "")
  list(REMOVE_DUPLICATES reads)
  foreach(read IN LISTS reads)
    # Most reads are the system's headers, read for every room: each is
    # resolved once, and its file in the tree, if any, kept for the next.
    set(resolved "resolved ${read}")
    if(NOT DEFINED "${resolved}")
      cmake_path(ABSOLUTE_PATH read BASE_DIRECTORY "${BUILD_DIR}" OUTPUT_VARIABLE path)
      tree_path("${path}" "${real_build_dir}" included)
      set("${resolved}" "${included}" PARENT_SCOPE)
    else()
      set(included "${${resolved}}")
    endif()
    if(NOT included)
      continue()
    endif()
    refusal_of("${included}" "${room}" "${reach}" FALSE why)
    if(why)
      if(why MATCHES "does not use$")
        string(APPEND why ", nor do the rooms it uses")
      endif()
      # Named by each object that read it.
      file(STRINGS "${listing}" lines)
      foreach(line IN LISTS lines)
        if(line MATCHES "^([^ ].*): #deps")
          set(object "${CMAKE_MATCH_1}")
        elseif(line STREQUAL "    ${read}")
          string(APPEND refused "\n  ${object}, ${kind}, read ${included}${why}")
        endif()
      endforeach()
    endif()
  endforeach()
  return(PROPAGATE refused)
endfunction()

set(refused "")
foreach(room IN LISTS rooms)
  check_objects("${room_${room}_objects}" ${room})
endforeach()
check_objects("${layer_objects}" "")
report_refusals("Files the compiler read for ${prefix}/'s objects that its layer and its CMakeLists.txt do not allow")
