// hotkey_keys <output.js>: writes the settings window's hotkey keys script.
#include "tools/fixture_writer/write_fixture.hpp"
#include "tools/hotkey_keys/hotkey_keys.hpp"

int main(int argc, char** argv) {
    return pexlor::tools::write_fixture(argc, argv, "hotkey_keys", "<output.js>",
                                        [] { return pexlor::tools::hotkey_keys_script(); });
}
