// composition_fixtures <output.json>: writes the shared composition fixture.
#include <cstdio>
#include <exception>
#include <fstream>

#include "tools/composition_fixtures/composition_fixtures.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: composition_fixtures <output.json>\n");
        return 2;
    }
    std::string text;
    try {
        text = pexlor::tools::composition_fixtures_text();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "composition_fixtures: %s\n", error.what());
        return 1;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "composition_fixtures: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
