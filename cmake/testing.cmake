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

# pexlor_register_test(<name> <target> [ARGS <arguments...>] [<environment entries...>]):
# one ctest entry running <target>.
function(pexlor_register_test name target)
  cmake_parse_arguments(ARG "" "" "ARGS" ${ARGN})
  set(environment ${ARG_UNPARSED_ARGUMENTS})
  add_test(NAME ${name} COMMAND ${target} ${ARG_ARGS} --gtest_color=no)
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

# pexlor_test_filter(<out> <sources...>): the --gtest_filter that selects the
# suites <sources> define, and nothing else. A suite defined in two files of
# one executable would run under both files' entries, so that is an error.
function(pexlor_test_filter out)
  set(patterns "")
  foreach(source IN LISTS ARGN)
    file(STRINGS "${source}" lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    set(suites "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*[A-Z_]+\\([ \t]*([A-Za-z0-9_]+).*" "\\1" suite "${line}")
      list(APPEND suites "${suite}")
    endforeach()
    list(REMOVE_DUPLICATES suites)
    if(NOT suites)
      message(FATAL_ERROR "${source} defines no test suite")
    endif()
    foreach(suite IN LISTS suites)
      # Parameterised suites are named <instantiation>/<suite>.
      list(APPEND patterns "${suite}.*" "*/${suite}.*")
    endforeach()
  endforeach()
  list(LENGTH patterns count)
  list(REMOVE_DUPLICATES patterns)
  list(LENGTH patterns unique)
  if(NOT count EQUAL unique)
    message(FATAL_ERROR "a test suite is defined in more than one of: ${ARGN}")
  endif()
  list(JOIN patterns ":" filter)
  set(${out} "--gtest_filter=${filter}" PARENT_SCOPE)
endfunction()

# pexlor_add_tests_per_file(<target> <prefix> [WRAPPER <script>] <sources...>):
# for each of <sources>, the ctest entry <prefix>_<file name> that runs
# <target> (through <script>, given the executable's path) on that file's
# suites alone. The files compile as one executable, while ctest still
# locks and times each on its own.
function(pexlor_add_tests_per_file target prefix)
  cmake_parse_arguments(ARG "" "" "WRAPPER" ${ARGN})
  pexlor_test_filter(all ${ARG_UNPARSED_ARGUMENTS})   # checks that no suite is in two files
  foreach(source IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_filename_component(name "${source}" NAME_WE)
    pexlor_test_filter(filter "${source}")
    if(ARG_WRAPPER)
      pexlor_register_test(${prefix}_${name} ${ARG_WRAPPER} ARGS $<TARGET_FILE:${target}> ${filter})
    else()
      pexlor_register_test(${prefix}_${name} ${target} ARGS ${filter})
    endif()
  endforeach()
endfunction()

# pexlor_add_tests(<folder> <prefix> LIBS <libs...> [ALONE <names...>]):
# the folder's suites as the executable <prefix>_tests. The suites of a file
# named under ALONE (its name without .cpp), one that holds a resource other
# programs share (a display, a registry key), are the ctest entry
# <prefix>_<name> of their own instead, so that ctest can lock it for them
# alone; those files compile together as <prefix>_alone_tests.
function(pexlor_add_tests folder prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;ALONE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  set(together "")
  set(alone "")
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME_WE)
    if(name IN_LIST ARG_ALONE)
      list(APPEND alone "${source}")
    else()
      list(APPEND together "${source}")
    endif()
  endforeach()
  if(alone)
    pexlor_add_test_executable(${prefix}_alone_tests "${folder}" ${alone} LIBS ${ARG_LIBS})
    pexlor_add_tests_per_file(${prefix}_alone_tests ${prefix} ${alone})
  endif()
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
