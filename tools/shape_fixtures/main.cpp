// shape_fixtures <output.json>: writes the shared shape fixture.
#include "tools/fixture_writer/write_fixture.hpp"
#include "tools/shape_fixtures/shape_fixtures.hpp"

int main(int argc, char** argv) {
    return pexlor::tools::write_fixture(argc, argv, "shape_fixtures", "<output.json>",
                                        pexlor::tools::shape_fixtures_text);
}
