# Test registration. Every `*_test.cpp` in a tests folder becomes one GoogleTest
# executable and one ctest entry; in the Windows build ctest runs it through
# Wine (CMAKE_CROSSCOMPILING_EMULATOR), inside a prefix kept in the build tree.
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

# pexlor_add_test_target(<target>): register an already-built test executable.
function(pexlor_add_test_target target)
  add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${target} PROPERTIES
      FIXTURES_REQUIRED wine
      ENVIRONMENT "WINEPREFIX=${PEXLOR_WINEPREFIX};WINEDEBUG=-all")
  endif()
endfunction()

# pexlor_add_tests(<folder> <prefix> LIBS <libs...>): one executable per *_test.cpp.
function(pexlor_add_tests folder prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME_WE)
    set(target "${prefix}_${name}")
    add_executable(${target} "${source}")
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} pexlor-options GTest::gtest_main GTest::gmock)
    target_compile_definitions(${target} PRIVATE
      PEXLOR_TEST_DATA_DIR="${folder}/data")
    pexlor_add_test_target(${target})
  endforeach()
endfunction()
