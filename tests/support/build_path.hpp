#pragma once
// Files the build hands to a test, named relative to the test executable's
// folder. An absolute path on the compile line would differ in every
// checkout, so no other checkout's compiler cache could serve the file.
#include <optional>
#include <string>
#include <string_view>

namespace pexlor::testing {

// The executable's folder, "/"-separated, without a final separator.
std::string executable_folder();

// `relative` (a PEXLOR_* path the build defines) joined to that folder.
std::string build_path(std::string_view relative);

// The whole file at build_path(relative), or none when it cannot be read.
std::optional<std::string> read_build_file(std::string_view relative);

}  // namespace pexlor::testing
