# Third-party code. Header-only packages come from Debian's /usr/include, but
# each gets a folder of its own (a link to just that package) so the Windows
# build never sees the host's /usr/include as a whole.
set(PEXLOR_HEADER_ROOT "${CMAKE_BINARY_DIR}/third-party-headers")

function(pexlor_header_package target)
  set(dir "${PEXLOR_HEADER_ROOT}/${target}")
  foreach(entry IN LISTS ARGN)
    if(NOT EXISTS "/usr/include/${entry}")
      message(FATAL_ERROR "Missing /usr/include/${entry}: run tools/setup/setup.sh")
    endif()
    get_filename_component(parent "${dir}/${entry}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    if(NOT EXISTS "${dir}/${entry}")
      file(CREATE_LINK "/usr/include/${entry}" "${dir}/${entry}" SYMBOLIC)
    endif()
  endforeach()
  add_library(pexlor-headers-${target} INTERFACE)
  target_include_directories(pexlor-headers-${target} SYSTEM INTERFACE "${dir}")
  add_library(pexlor::${target} ALIAS pexlor-headers-${target})
endfunction()

pexlor_header_package(fmt-headers fmt)
pexlor_header_package(spdlog-headers spdlog)
pexlor_header_package(nlohmann nlohmann)
pexlor_header_package(stb stb)

find_package(Threads REQUIRED)

# fmt and spdlog as compiled libraries, built here from Debian's headers:
# header-only, every unit that logs or formats compiled both again, about
# half of its compile time. Shared where our libraries are, so that the
# process has one logger registry.
add_library(pexlor-fmt ${PEXLOR_LIBRARY_TYPE} "${PROJECT_SOURCE_DIR}/libraries/fmt.cpp")
target_link_libraries(pexlor-fmt PUBLIC pexlor::fmt-headers)
add_library(pexlor-spdlog ${PEXLOR_LIBRARY_TYPE} "${PROJECT_SOURCE_DIR}/libraries/spdlog.cpp")
target_link_libraries(pexlor-spdlog PUBLIC pexlor::spdlog-headers pexlor-fmt Threads::Threads)
target_compile_definitions(pexlor-spdlog PUBLIC SPDLOG_COMPILED_LIB SPDLOG_FMT_EXTERNAL)
add_library(pexlor::fmt ALIAS pexlor-fmt)
add_library(pexlor::spdlog ALIAS pexlor-spdlog)
include(${CMAKE_CURRENT_LIST_DIR}/image_libraries.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/desktop_libraries.cmake)

if(PEXLOR_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING)
    # Debian ships GoogleTest's sources; build them with the cross compiler.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gmock ALIAS gmock)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

if(PEXLOR_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/delay_imports.cmake)
  foreach(dll d3d11 iphlpapi wininet winhttp)
    pexlor_delay_import(${dll})
  endforeach()
endif()
