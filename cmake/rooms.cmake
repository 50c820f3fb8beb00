# Rooms: the folders of a library by feature, each an object library whose
# USES names the rooms its files may include. Every header is reached from
# the source root, so no include path can fence a room in: instead every
# build of the library first reads its rooms' include lines
# (check_room_includes.cmake) and fails on one of a layer above the
# library's (PEXLOR_LAYERS, ground floor first) or into a room that the
# including room does not use. That check judges the file an include names
# by where it leads, whatever its spelling the preprocessor accepts, in every
# file of a room that a compiler reads (room_files.cmake), win32/ backends
# and the templates of generated sources too; what no include line shows (a
# header found through another include folder, a file of another suffix) the
# Ninja builds catch after compiling, from the compiler's own record of the
# files each object read (check_room_reads.cmake). A room uses only rooms
# declared before it, so none can reach up and no two can use each other.
include("${CMAKE_CURRENT_LIST_DIR}/room_files.cmake")
# The checks' scripts stand beside this file.
set(PEXLOR_ROOMS_DIR "${CMAKE_CURRENT_LIST_DIR}")

# pexlor_room_library(<library> [LIBS <link items>...]): <library> itself,
# made of the rooms declared after it, each of which links LIBS too.
function(pexlor_room_library library)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${library} ${PEXLOR_LIBRARY_TYPE})
  target_include_directories(${library} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${library} PUBLIC ${ARG_LIBS} PRIVATE pexlor-options)
  set_property(GLOBAL PROPERTY ${library}_ROOM_LIBS ${ARG_LIBS})
endfunction()

# pexlor_room(<library> <room> [FOLDERS <folder>...] [FILES <file>...]
#             [USES <room>...] [LIBS <link items>...]): the room <room> of
# <library>, the folder of that name below the current source folder unless
# FOLDERS names others, with its win32/ backends below it. A new file in the
# folder joins the room at the next configure. FILES (below the current
# source folder) are the room's wherever they stand: a room that claims files
# is declared before the room whose folder holds them. Win32 sources are
# compiled only for Windows; their includes are read everywhere.
function(pexlor_room library room)
  cmake_parse_arguments(ARG "" "" "FOLDERS;FILES;USES;LIBS" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS ${room})
  endif()
  get_property(rooms GLOBAL PROPERTY ${library}_ROOMS)
  foreach(used IN LISTS ARG_USES)
    if(NOT used IN_LIST rooms)
      message(FATAL_ERROR "${library}'s room ${room} uses ${used}, which is not declared before it")
    endif()
  endforeach()

  set(claimed "")
  foreach(file IN LISTS ARG_FILES)
    list(APPEND claimed "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  endforeach()
  get_property(earlier_claims GLOBAL PROPERTY ${library}_CLAIMED)
  set(found "")
  foreach(folder IN LISTS ARG_FOLDERS)
    set(here "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
    pexlor_read_files(in_folder "${here}")
    pexlor_read_files(in_backends "${here}/win32")
    list(APPEND found ${in_folder} ${in_backends})
  endforeach()
  list(SORT found)
  set(files "")
  foreach(file IN LISTS found claimed)
    if(EXISTS "${file}" AND NOT file IN_LIST earlier_claims AND NOT file IN_LIST files)
      list(APPEND files "${file}")
    endif()
  endforeach()

  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT WIN32)
    list(FILTER sources EXCLUDE REGEX "/win32/")
  endif()
  set(target ${library}-${room})
  set(used_targets ${ARG_USES})
  list(TRANSFORM used_targets PREPEND "${library}-")
  get_property(base GLOBAL PROPERTY ${library}_ROOM_LIBS)
  if(sources)
    pexlor_unity_sources(units ${target} ${sources})
    add_library(${target} OBJECT ${units})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${used_targets} ${base} PRIVATE pexlor-options ${ARG_LIBS})
    target_link_libraries(${library} PRIVATE ${target})
    set_property(GLOBAL APPEND PROPERTY ${library}_COMPILED_ROOMS ${room})
  else()
    # Headers alone, or backends this build does not compile.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${used_targets} ${base} ${ARG_LIBS})
  endif()

  file(RELATIVE_PATH prefix "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(relative_files "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${file}")
    list(APPEND relative_files "${relative}")
  endforeach()
  set(relative_claims ${ARG_FILES})
  list(TRANSFORM relative_claims PREPEND "${prefix}/")
  string(CONCAT definition
    "set(room_${room}_folders ${ARG_FOLDERS})\n"
    "set(room_${room}_claims ${relative_claims})\n"
    "set(room_${room}_uses ${ARG_USES})\n"
    "set(room_${room}_files ${relative_files})\n")
  set_property(GLOBAL APPEND PROPERTY ${library}_ROOMS ${room})
  set_property(GLOBAL APPEND PROPERTY ${library}_CLAIMED ${claimed})
  set_property(GLOBAL APPEND_STRING PROPERTY ${library}_ROOM_DEFINITIONS "${definition}")
  set_property(GLOBAL APPEND PROPERTY ${library}_ROOM_FILES ${files})
endfunction()

# pexlor_check_rooms(<library> [OUTSIDE <file>...]): the check of the
# includes of <library>'s rooms, and of its files that no room holds by its
# layer alone, which every build of <library> runs first.
# A source below the current source folder that no room holds, as in a new
# folder without a room of its own, fails the configure instead of going
# unbuilt; tests, fuzzers, benchmarks and OUTSIDE (the program's entry, a
# fixture library) are no room's.
function(pexlor_check_rooms library)
  cmake_parse_arguments(ARG "" "" "OUTSIDE" ${ARGN})
  get_property(rooms GLOBAL PROPERTY ${library}_ROOMS)
  get_property(definitions GLOBAL PROPERTY ${library}_ROOM_DEFINITIONS)
  get_property(files GLOBAL PROPERTY ${library}_ROOM_FILES)
  pexlor_read_files(sources "${CMAKE_CURRENT_SOURCE_DIR}" RECURSE)
  set(outside ${ARG_OUTSIDE})
  list(TRANSFORM outside PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  set(roomless "")
  # The files no room holds, judged by the library's layer alone.
  set(layer_files "")
  set(relative_layer_files "")
  foreach(source IN LISTS sources)
    if(source IN_LIST files)
      continue()
    endif()
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
    if(source IN_LIST outside OR relative MATCHES "/(tests|fuzz|bench)/")
      list(APPEND layer_files "${source}")
      list(APPEND relative_layer_files "${relative}")
    else()
      string(APPEND roomless "\n  ${relative}")
    endif()
  endforeach()
  if(roomless)
    message(FATAL_ERROR "Files of ${library} that none of its rooms holds; declare the room of their folder:${roomless}")
  endif()
  file(RELATIVE_PATH prefix "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  list(FIND PEXLOR_LAYERS "${prefix}" place)
  if(place EQUAL -1)
    message(FATAL_ERROR "${library} stands in ${prefix}/, which is not one of the layers (PEXLOR_LAYERS: ${PEXLOR_LAYERS})")
  endif()
  list(SUBLIST PEXLOR_LAYERS 0 ${place} below)
  set(above ${PEXLOR_LAYERS})
  list(REMOVE_ITEM above ${below} ${prefix})
  set(rooms_file "${CMAKE_CURRENT_BINARY_DIR}/${library}_rooms.cmake")
  # Rewritten only when its content changes, so a configure runs no check.
  file(CONFIGURE OUTPUT "${rooms_file}"
       CONTENT "# Generated by cmake/rooms.cmake: the rooms of ${library}.\nset(prefix ${prefix})\nset(layers_below ${below})\nset(layers_above ${above})\nset(rooms ${rooms})\nset(layer_files ${relative_layer_files})\n${definitions}"
       @ONLY)
  set(script "${PEXLOR_ROOMS_DIR}/check_room_includes.cmake")
  set(rules "${PEXLOR_ROOMS_DIR}/room_rules.cmake")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${library}_rooms.checked")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DROOMS=${rooms_file}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DSTAMP=${stamp}"
            -P "${script}"
    DEPENDS ${files} ${layer_files} "${rooms_file}" "${script}" "${rules}"
    COMMENT "Checking the includes of ${library}'s rooms"
    VERBATIM)
  add_custom_target(${library}-rooms DEPENDS "${stamp}")
  add_dependencies(${library} ${library}-rooms)
  # Ninja keeps what each compile read; the other generators keep it in
  # forms of their own, which nothing here reads.
  if(CMAKE_GENERATOR STREQUAL "Ninja")
    # Once the folder has declared all its targets, its tests and their kin too.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL pexlor_check_room_reads [[${library}]] [[${rooms_file}]])")
  endif()
endfunction()

# pexlor_check_room_reads(<library> <rooms file>): the check of what the
# compiler read for every target the current source folder and those below
# it build: a room's objects may have read its layer's files of that room
# and of the rooms it uses and theirs, the library's others those of its
# layer; none a layer above. It runs after they are built, in every build of
# all, and fails the build on a read it refuses.
function(pexlor_check_room_reads library rooms_file)
  set(folders "${CMAKE_CURRENT_SOURCE_DIR}")
  set(targets "")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(here DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(below DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${here})
    list(APPEND folders ${below})
  endwhile()
  get_property(compiled_rooms GLOBAL PROPERTY ${library}_COMPILED_ROOMS)
  set(room_targets ${compiled_rooms})
  list(TRANSFORM room_targets PREPEND "${library}-")
  set(content "# Generated by cmake/rooms.cmake: the objects of ${library}'s layer.\n")
  set(layer_objects "")
  set(built "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR excluded)
      continue()
    endif()
    list(APPEND built ${target})
    list(FIND room_targets ${target} index)
    if(index GREATER -1)
      list(GET compiled_rooms ${index} room)
      string(APPEND content "set(room_${room}_objects $<TARGET_OBJECTS:${target}>)\n")
    else()
      string(APPEND layer_objects " $<TARGET_OBJECTS:${target}>")
    endif()
  endforeach()
  string(APPEND content "set(layer_objects${layer_objects})\n")
  set(objects_file "${CMAKE_CURRENT_BINARY_DIR}/${library}_objects.cmake")
  file(GENERATE OUTPUT "${objects_file}" CONTENT "${content}")
  set(script "${PEXLOR_ROOMS_DIR}/check_room_reads.cmake")
  set(rules "${PEXLOR_ROOMS_DIR}/room_rules.cmake")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${library}_reads.checked")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DROOMS=${rooms_file}" "-DOBJECTS=${objects_file}"
            "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DBUILD_DIR=${CMAKE_BINARY_DIR}"
            "-DNINJA=${CMAKE_MAKE_PROGRAM}" "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/${library}_reads"
            "-DSTAMP=${stamp}" -P "${script}"
    # A compile relinks its library or program (an object library's objects
    # are linked into the library), so each runs the check again.
    DEPENDS ${built} "${rooms_file}" "${objects_file}" "${script}" "${rules}"
    COMMENT "Checking what the compiler read for ${library}'s layer"
    VERBATIM)
  add_custom_target(${library}-reads ALL DEPENDS "${stamp}")
endfunction()

# The check on a small house of its own (tests/rooms/): the house layer, in
# rooms low and high, stands on the cellar layer and under the loft. Each case
# adds one file to the room of its folder (house.cmake) and passes, or fails
# with its refusal, which is printed only as the check's fatal error. The
# cases run on a copy of the house in the build tree, whose absolute.hpp
# names the loft's roof by the copy's absolute path.
if(PEXLOR_BUILD_TESTS)
  set(fixture "${CMAKE_CURRENT_LIST_DIR}/tests/rooms")
  set(house "${CMAKE_BINARY_DIR}/rooms-house")
  file(GLOB_RECURSE fixture_files LIST_DIRECTORIES false "${fixture}/*")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fixture_files})
  # Files already copied and unchanged are left as they are.
  file(COPY "${fixture}/" DESTINATION "${house}")
  file(CONFIGURE OUTPUT "${house}/house/low/absolute.hpp"
       CONTENT "#pragma once\n#include \"${house}/loft/roof.hpp\"\n" @ONLY)
  set(above_low "which the low room does not use")
  set(loft_above "which stands above house/")
  set(outside "which stands outside the layers")
  set(cases
    "allowed||"
    "beside_in_the_room|house/low/beside.hpp|"
    "relative_into_a_used_room|house/high/relative_down.hpp|"
    "angled_into_a_used_room|house/high/angled_down.hpp|"
    "a_layer_below|house/low/cellar.hpp|"
    "upward|house/low/upward.hpp|house/low/upward.hpp includes house/high/high.hpp of the high room, ${above_low}"
    "relative_upward|house/low/relative_up.hpp|house/low/relative_up.hpp includes house/high/high.hpp \\(written \"../high/high.hpp\"\\) of the high room, ${above_low}"
    "angled_upward|house/low/angled_up.hpp|house/low/angled_up.hpp includes house/high/high.hpp \\(written <house/high/high.hpp>\\) of the high room, ${above_low}"
    "a_layer_above|house/low/loft.hpp|house/low/loft.hpp includes loft/roof.hpp of the loft layer, which stands above house/"
    "relative_into_a_layer_above|house/high/loft_relative.hpp|house/high/loft_relative.hpp includes loft/roof.hpp \\(written \"../../loft/roof.hpp\"\\) of the loft layer, which stands above house/"
    "angled_into_a_layer_above|house/high/loft_angled.hpp|house/high/loft_angled.hpp includes loft/roof.hpp \\(written <loft/roof.hpp>\\) of the loft layer, which stands above house/"
    "stray|house/low/stray.hpp|house/low/stray.hpp includes house/attic/thing.hpp, which no room of house/ holds"
    "dotted_from_the_root|house/low/dotted.hpp|house/low/dotted.hpp includes loft/roof.hpp \\(written \"./loft/roof.hpp\"\\) of the loft layer, ${loft_above}"
    "through_its_own_folder|house/low/through_its_folder.hpp|house/low/through_its_folder.hpp includes house/high/high.hpp \\(written \"house/low/../high/high.hpp\"\\) of the high room, ${above_low}"
    "a_macro|house/low/macro.hpp|house/low/macro.hpp has `#include ROOF`, whose operand is not a file's name"
    "a_comment_before_the_name|house/low/commented.hpp|house/low/commented.hpp includes loft/roof.hpp of the loft layer, ${loft_above}"
    "a_continued_line|house/low/continued.hpp|house/low/continued.hpp includes loft/roof.hpp of the loft layer, ${loft_above}"
    "a_digraph|house/low/digraph.hpp|house/low/digraph.hpp includes loft/roof.hpp of the loft layer, ${loft_above}"
    "a_linked_header|house/low/via_link.hpp|house/low/via_link.hpp includes loft/roof.hpp \\(written \"house/low/roof_link.hpp\"\\) of the loft layer, ${loft_above}"
    "a_linked_folder|house/low/via_folder_link.hpp|house/low/via_folder_link.hpp includes loft/roof.hpp \\(written \"house/low/loft_link/roof.hpp\"\\) of the loft layer, ${loft_above}"
    "a_tool_s_header|house/low/tools.hpp|house/low/tools.hpp includes tools/probe.hpp, ${outside}"
    "a_library_s_header|house/low/libraries.hpp|house/low/libraries.hpp includes libraries/vendor.hpp \\(written <libraries/vendor.hpp>\\), ${outside}"
    "a_test_into_its_layer|house/tests/room_test.cpp|"
    "a_test_into_a_layer_above|house/tests/loft_test.cpp|house/tests/loft_test.cpp includes loft/roof.hpp of the loft layer, ${loft_above}"
    "a_c_header|house/low/header.h|house/low/header.h includes loft/roof.hpp of the loft layer, ${loft_above}"
    "an_inline_part|house/low/inline.inl|house/low/inline.inl includes loft/roof.hpp of the loft layer, ${loft_above}"
    "a_template_part|house/low/template.ipp|house/low/template.ipp includes loft/roof.hpp of the loft layer, ${loft_above}"
    "the_template_of_a_generated_source|house/low/generated.cpp.in|house/low/generated.cpp.in includes loft/roof.hpp of the loft layer, ${loft_above}"
    "a_form_feed_and_a_vertical_tab|house/low/form_feed.hpp|house/low/form_feed.hpp includes loft/roof.hpp of the loft layer, ${loft_above}"
    "an_absolute_path|house/low/absolute.hpp|house/low/absolute.hpp includes loft/roof.hpp \\(written \"/.*/loft/roof.hpp\"\\) of the loft layer, ${loft_above}"
    "lone_carriage_returns|house/low/carriage_returns.hpp|house/low/carriage_returns.hpp includes loft/roof.hpp of the loft layer, ${loft_above}"
    "a_blank_after_the_continuing_backslash|house/low/spaced_continuation.hpp|house/low/spaced_continuation.hpp includes loft/roof.hpp of the loft layer, ${loft_above}"
    "a_byte_order_mark|house/low/byte_order_mark.hpp|house/low/byte_order_mark.hpp includes loft/roof.hpp of the loft layer, ${loft_above}"
    "a_nul_byte|house/low/nul.hpp|house/low/nul.hpp holds a NUL byte, past which its includes cannot be read"
    "a_bracket_in_a_comment|house/low/bracket.hpp|house/low/bracket.hpp includes loft/roof.hpp of the loft layer, ${loft_above}")
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 added)
    list(GET fields 2 refusal)
    add_test(NAME rooms.${name}
      COMMAND "${CMAKE_COMMAND}" "-DROOMS=${fixture}/house.cmake" "-DSOURCE_DIR=${house}" "-DADDED=${added}"
              -P "${CMAKE_CURRENT_LIST_DIR}/check_room_includes.cmake")
    if(refusal)
      set_tests_properties(rooms.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${refusal}")
    endif()
  endforeach()

  # What no include line shows, in a build of a house of its own
  # (tests/reads/), from clean: the build fails on what the compiler read.
  if(NOT CMAKE_CROSSCOMPILING AND CMAKE_GENERATOR STREQUAL "Ninja")
    add_test(NAME rooms.a_header_found_through_an_include_folder
      COMMAND "${CMAKE_CTEST_COMMAND}" --build-and-test "${CMAKE_CURRENT_LIST_DIR}/tests/reads" "${CMAKE_BINARY_DIR}/rooms-reads"
              --build-generator Ninja --build-makeprogram "${CMAKE_MAKE_PROGRAM}"
              --build-options "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}")
    set_tests_properties(rooms.a_header_found_through_an_include_folder PROPERTIES PASS_REGULAR_EXPRESSION
      "floor_plank_1\\.cpp\\.o, compiled for the plank room, read roof/tile\\.hpp of the roof layer, which stands above floor/")
  endif()
endif()
