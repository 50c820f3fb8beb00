// settings_defaults <output.js>: writes the settings window's defaults script.
#include <cstdio>
#include <fstream>

#include "tools/settings_defaults/settings_defaults.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_defaults <output.js>\n");
        return 2;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << pexlor::tools::settings_defaults_script();
    file.close();
    if (!file) {
        std::fprintf(stderr, "settings_defaults: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
