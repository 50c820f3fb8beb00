# cmake -DROOMS=<rooms file> -DSOURCE_DIR=<source root> [-DSTAMP=<file>] -P check_room_includes.cmake
# Reads every include of the rooms' files that names a file below the
# library's folder and fails, naming each, on those into a room that the
# including room does not use or into no room at all. The rooms file is
# written by pexlor_check_rooms (rooms.cmake).
cmake_minimum_required(VERSION 3.25)
include("${ROOMS}")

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

set(refused "")
foreach(room IN LISTS rooms)
  foreach(file IN LISTS room_${room}_files)
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"${prefix}/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
      owner_of("${included}" owner)
      if(NOT owner)
        string(APPEND refused "\n  ${file} includes ${included}, which no room of ${prefix}/ holds")
      elseif(NOT owner STREQUAL room AND NOT owner IN_LIST room_${room}_uses)
        string(APPEND refused
          "\n  ${file} includes ${included} of the ${owner} room, which the ${room} room does not use")
      endif()
    endforeach()
  endforeach()
endforeach()

if(refused)
  message(FATAL_ERROR "Includes across ${prefix}/'s rooms that its CMakeLists.txt does not declare:${refused}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
