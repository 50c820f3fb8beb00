# pexlor_add_fuzzer(<name> <source> LIBS <libs...>): a libFuzzer target fuzz_<name>
# (fuzz preset, clang). tools/fuzz/run-fuzzers.sh runs each for a bounded time,
# seeded from <folder>/seeds/fuzz_<name>/ when that exists.
# `fuzzers` builds them all and nothing else.
#
# A plain native build (no sanitizer, not cross) makes replay_<name> of the
# same source instead: it runs the inputs named on its command line once each,
# for tools/fuzz/replay-valgrind.sh (memcheck sees the uninitialised reads that
# ASan cannot, and cannot run beside ASan).
add_custom_target(fuzzers)
set(PEXLOR_FUZZ_REPLAYS OFF)
if(NOT PEXLOR_BUILD_FUZZERS AND PEXLOR_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT PEXLOR_SANITIZE)
  set(PEXLOR_FUZZ_REPLAYS ON)
endif()
function(pexlor_add_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(PEXLOR_FUZZ_REPLAYS)
    add_executable(replay_${name} "${source}" "${PROJECT_SOURCE_DIR}/tools/fuzz/replay_main.cpp")
    target_link_libraries(replay_${name} PRIVATE ${ARG_LIBS} pexlor-options)
    target_compile_definitions(replay_${name} PRIVATE PEXLOR_FUZZ_REPLAY)
    return()
  endif()
  add_executable(fuzz_${name} "${source}")
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS} pexlor-options)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers fuzz_${name})
endfunction()
