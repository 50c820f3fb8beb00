// shape_fixtures <output.json>: writes the shared shape fixture.
#include <cstdio>
#include <fstream>

#include "tools/shape_fixtures/shape_fixtures.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shape_fixtures <output.json>\n");
        return 2;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << pexlor::tools::shape_fixtures_text();
    file.close();
    if (!file) {
        std::fprintf(stderr, "shape_fixtures: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
