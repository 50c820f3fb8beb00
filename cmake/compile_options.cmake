# Flags every target of ours gets. Third-party code built in-tree does not.
add_library(pexlor-options INTERFACE)
target_compile_options(pexlor-options INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
  # Pixel arithmetic must give the same bytes on both compilers: no fused multiply-add.
  -ffp-contract=off)
target_compile_definitions(pexlor-options INTERFACE SPDLOG_COMPILED_LIB SPDLOG_FMT_EXTERNAL)

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # libstdc++ 12 gates <expected> on the C++20 concepts level that clang 16
  # implements but does not yet advertise.
  target_compile_options(pexlor-options INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined -D__cpp_concepts=202002L>)
endif()

if(WIN32)
  target_compile_definitions(pexlor-options INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  # One self-contained exe: no libstdc++, libgcc or winpthread DLLs beside it.
  target_link_options(pexlor-options INTERFACE -static -static-libgcc -static-libstdc++)
endif()

if(PEXLOR_SHARED_LIBRARIES)
  # Calls inside a library may still be inlined; nothing interposes our symbols.
  target_compile_options(pexlor-options INTERFACE -fno-semantic-interposition)
endif()

set(PEXLOR_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(PEXLOR_BUILD_FUZZERS)
  # Coverage for libFuzzer on all of our code, not just the fuzz entry points.
  target_compile_options(pexlor-options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(PEXLOR_SANITIZE)
  target_compile_options(pexlor-options INTERFACE
    -fsanitize=${PEXLOR_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(pexlor-options INTERFACE -fsanitize=${PEXLOR_SANITIZE})
endif()
