// settings_defaults <output.js>: writes the settings window's defaults script.
#include "tools/fixture_writer/write_fixture.hpp"
#include "tools/settings_defaults/settings_defaults.hpp"

int main(int argc, char** argv) {
    return pexlor::tools::write_fixture(argc, argv, "settings_defaults", "<output.js>",
                                        pexlor::tools::settings_defaults_script);
}
