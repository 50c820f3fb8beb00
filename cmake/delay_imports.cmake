# pexlor_delay_import(<dll>): the target pexlor::<dll>-delay, an import
# library whose functions load <dll>.dll at their first call instead of at
# the program's start. For system libraries only some features need: under
# Wine loading d3d11 and dxgi alone takes about 100 ms of every start.
# The definitions come from the toolchain's own import library.
function(pexlor_delay_import dll)
  set(folder "${CMAKE_BINARY_DIR}/delay-imports")
  set(def "${folder}/${dll}.def")
  set(lib "${folder}/lib${dll}-delay.a")
  find_library(pexlor_import_${dll} NAMES "lib${dll}.a" REQUIRED)
  execute_process(COMMAND "${CMAKE_NM}" -g --defined-only "${pexlor_import_${dll}}"
    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "__imp_[A-Za-z0-9_]+" imports "${symbols}")
  list(TRANSFORM imports REPLACE "^__imp_" "")
  list(REMOVE_DUPLICATES imports)
  list(JOIN imports "\n" exports)
  file(MAKE_DIRECTORY "${folder}")
  file(CONFIGURE OUTPUT "${def}" CONTENT "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
  if(NOT EXISTS "${lib}" OR "${def}" IS_NEWER_THAN "${lib}")
    execute_process(COMMAND "${CMAKE_DLLTOOL}" --input-def "${def}" --output-delaylib "${lib}" --dllname "${dll}.dll"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  add_library(pexlor::${dll}-delay STATIC IMPORTED GLOBAL)
  set_target_properties(pexlor::${dll}-delay PROPERTIES IMPORTED_LOCATION "${lib}")
endfunction()
