# pexlor_add_fuzzer(<name> <source> LIBS <libs...>): a libFuzzer target fuzz_<name>
# (fuzz preset, clang). tools/fuzz/run-fuzzers.sh runs each for a bounded time,
# seeded from <folder>/seeds/fuzz_<name>/ when that exists.
# `fuzzers` builds them all and nothing else.
add_custom_target(fuzzers)
function(pexlor_add_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(fuzz_${name} "${source}")
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS} pexlor-options)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers fuzz_${name})
endfunction()
