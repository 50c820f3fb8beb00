# Test registration. The `*_test.cpp` files of a tests folder become one
# GoogleTest executable, run by ctest as shards (each process runs every n-th
# test), so a build links a few programs instead of one per file. In the
# Windows build ctest runs them through Wine (CMAKE_CROSSCOMPILING_EMULATOR),
# inside a prefix kept in the build tree.
if(NOT PEXLOR_BUILD_TESTS)
  function(pexlor_add_tests)
  endfunction()
  return()
endif()

enable_testing()

if(CMAKE_CROSSCOMPILING)
  set(PEXLOR_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
  set(session "${PROJECT_SOURCE_DIR}/tools/wine/wine-session.sh")
  add_test(NAME wine.start COMMAND ${session} start "${PEXLOR_WINEPREFIX}")
  add_test(NAME wine.stop COMMAND ${session} stop "${PEXLOR_WINEPREFIX}")
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# What every test executable links: build_path() and its kin.
add_library(pexlor-test-support STATIC "${PROJECT_SOURCE_DIR}/tests/support/build_path.cpp")
target_include_directories(pexlor-test-support PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(pexlor-test-support PRIVATE pexlor-options)

# One ctest entry running <target>; extra arguments are environment entries.
function(pexlor_register_test name target)
  set(environment ${ARGN})
  add_test(NAME ${name} COMMAND ${target} --gtest_color=no)
  if(CMAKE_CROSSCOMPILING)
    list(APPEND environment "WINEPREFIX=${PEXLOR_WINEPREFIX}" "WINEDEBUG=-all")
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
  if(environment)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()

# pexlor_add_test_target(<target> [SHARDS <n>]): register a built test
# executable; with n > 1 as the entries <target>.0 ... <target>.<n-1>.
function(pexlor_add_test_target target)
  cmake_parse_arguments(ARG "" "SHARDS" "" ${ARGN})
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    pexlor_register_test(${target} ${target})
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    pexlor_register_test(${target}.${index} ${target} "GTEST_TOTAL_SHARDS=${ARG_SHARDS}" "GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# pexlor_add_tests(<folder> <prefix> LIBS <libs...> [ALONE <names...>]):
# the folder's suites as the executable <prefix>_tests. A suite named under
# ALONE (its file name without .cpp) is the executable <prefix>_<name> of its
# own instead, for one that holds a resource other programs share (a display,
# a registry key), so that ctest can lock it for that suite alone.
function(pexlor_add_tests folder prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;ALONE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  set(together "")
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME_WE)
    if(name IN_LIST ARG_ALONE)
      pexlor_add_test_executable(${prefix}_${name} "${folder}" "${source}" LIBS ${ARG_LIBS})
      pexlor_add_test_target(${prefix}_${name})
    else()
      list(APPEND together "${source}")
    endif()
  endforeach()
  if(together)
    pexlor_add_test_executable(${prefix}_tests "${folder}" ${together} LIBS ${ARG_LIBS})
    # About three files' tests a shard: enough processes for ctest -j to
    # spread a large folder, few enough that start-up stays small.
    list(LENGTH together count)
    math(EXPR shards "(${count} + 2) / 3")
    if(shards GREATER 8)
      set(shards 8)
    endif()
    pexlor_add_test_target(${prefix}_tests SHARDS ${shards})
  endif()
endfunction()

function(pexlor_add_test_executable target folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  # Each file's code sits in a namespace named after the file, so files
  # compiled together cannot clash.
  pexlor_unity_sources(units ${target} FILES_PER_UNIT ${PEXLOR_TEST_FILES_PER_UNIT} ${ARG_UNPARSED_ARGUMENTS})
  add_executable(${target} ${units})
  # Test code runs once per case and is dwarfed by its compile time; the code
  # under test keeps the preset's optimisation.
  target_compile_options(${target} PRIVATE -Og)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} pexlor-options pexlor-test-support GTest::gtest_main GTest::gmock)
  pexlor_test_path(${target} PEXLOR_TEST_DATA_DIR "${folder}/data")
endfunction()

# pexlor_test_path(<target> <macro> <absolute path>): <macro> names the path
# relative to the folder <target> is built in, for build_path()
# (tests/support/build_path.hpp). The compile line then reads the same in
# every checkout, and ccache serves one checkout's objects to another.
function(pexlor_test_path target macro absolute)
  get_target_property(folder ${target} BINARY_DIR)
  file(RELATIVE_PATH relative "${folder}" "${absolute}")
  target_compile_definitions(${target} PRIVATE ${macro}="${relative}")
endfunction()
