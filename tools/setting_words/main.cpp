// setting_words <output.js>: writes the settings window's word lists script.
#include "tools/fixture_writer/write_fixture.hpp"
#include "tools/setting_words/setting_words.hpp"

int main(int argc, char** argv) {
    return pexlor::tools::write_fixture(argc, argv, "setting_words", "<output.js>",
                                        pexlor::tools::setting_words_script);
}
