// slider_bounds <output.json>: writes the settings window's slider bounds fixture.
#include "tools/fixture_writer/write_fixture.hpp"
#include "tools/slider_bounds/slider_bounds.hpp"

int main(int argc, char** argv) {
    return pexlor::tools::write_fixture(argc, argv, "slider_bounds", "<output.json>",
                                        pexlor::tools::slider_bounds_text);
}
