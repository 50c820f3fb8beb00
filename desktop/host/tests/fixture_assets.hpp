#pragma once
// The tests' own front end (data/frontend), embedded like the program's.
#include <fstream>
#include <iterator>
#include <string>

#include "desktop/host/asset_table.hpp"
#include "tests/support/build_path.hpp"

namespace pexlor::desktop::fixture {

const AssetTable& frontend_assets();
std::string_view page_api_script();

inline std::string read_fixture_file(const std::string& relative) {
    std::ifstream in(pexlor::testing::build_path(PEXLOR_TEST_DATA_DIR "/frontend/") + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace pexlor::desktop::fixture
