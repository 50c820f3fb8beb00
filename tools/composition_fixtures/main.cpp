// composition_fixtures <output.json>: writes the shared composition fixture.
#include "tools/composition_fixtures/composition_fixtures.hpp"
#include "tools/fixture_writer/write_fixture.hpp"

// The text is made before the file is opened, so a throwing case leaves the old file as it was.
int main(int argc, char** argv) {
    return pexlor::tools::write_fixture(argc, argv, "composition_fixtures", "<output.json>",
                                        pexlor::tools::composition_fixtures_text);
}
