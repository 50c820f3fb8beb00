// page_events <output.js>: writes the settings window's event names script.
#include "tools/fixture_writer/write_fixture.hpp"
#include "tools/page_events/page_events_script.hpp"

int main(int argc, char** argv) {
    return pexlor::tools::write_fixture(argc, argv, "page_events", "<output.js>", pexlor::tools::page_events_script);
}
