# Writes the full Unicode lower-case mapping as a C++ table: the simple
# mappings of UnicodeData.txt, overridden by the unconditional entries of
# SpecialCasing.txt (U+0130 becomes two scalars). Run with cmake -P at build
# time so no generated data sits in the tree.
#   -DUNICODE_DATA=<dir> -DOUTPUT=<file>
file(STRINGS "${UNICODE_DATA}/UnicodeData.txt" simple
     REGEX "^[0-9A-F]+;[^;]*;[^;]*;[^;]*;[^;]*;[^;]*;[^;]*;[^;]*;[^;]*;[^;]*;[^;]*;[^;]*;[^;]*;[0-9A-F]+;")
file(STRINGS "${UNICODE_DATA}/SpecialCasing.txt" special REGEX "^[0-9A-F]+; [0-9A-F ]*; [0-9A-F ]*; [0-9A-F ]*; #")
if(NOT simple OR NOT special)
  message(FATAL_ERROR "no case mappings read from ${UNICODE_DATA}")
endif()

foreach(line IN LISTS special)
  string(REGEX MATCH "^([0-9A-F]+); ([0-9A-F ]*);" _ "${line}")
  set(code "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" lower)
  string(REPLACE " " ";" lower "${lower}")
  set(special_${code} "${lower}")
endforeach()

set(rows "")
foreach(line IN LISTS simple)
  string(REGEX MATCH "^([0-9A-F]+);" _ "${line}")
  set(code "${CMAKE_MATCH_1}")
  string(REGEX MATCH ";([0-9A-F]+);[0-9A-F]*$" _ "${line}")
  set(lower "${CMAKE_MATCH_1}")
  if(DEFINED special_${code})
    set(lower "${special_${code}}")
    unset(special_${code})
  endif()
  set(scalars "")
  foreach(scalar IN LISTS lower)
    string(APPEND scalars "0x${scalar}, ")
  endforeach()
  string(APPEND rows "    {0x${code}, {${scalars}}},\n")
endforeach()
# A special entry that changes a scalar without a simple mapping would be
# missing from the table; refuse it rather than build a wrong one.
get_cmake_property(leftover VARIABLES)
list(FILTER leftover INCLUDE REGEX "^special_")
foreach(name IN LISTS leftover)
  string(REPLACE "special_" "" code "${name}")
  list(JOIN ${name} " " mapped)
  if(NOT mapped STREQUAL code)
    message(FATAL_ERROR "lower-case entry U+${code} has no simple mapping")
  endif()
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${UNICODE_DATA} by cmake/lower_case_table.cmake.
#include \"core/common/lower_case_table.hpp\"

namespace pexlor::core::detail {

const LowerCaseEntry kLowerCaseTable[] = {
${rows}};
const std::size_t kLowerCaseTableSize = sizeof(kLowerCaseTable) / sizeof(kLowerCaseTable[0]);

}  // namespace pexlor::core::detail
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
