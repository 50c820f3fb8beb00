#pragma once
// The main of a tool that writes a committed fixture: `<tool> <output>`
// writes the text `make` returns. A case that cannot be made throws, and the
// tool then says why and fails.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

namespace pexlor::tools {

template <class Make>
int write_fixture(int argc, char** argv, const char* tool, const char* output, Make make) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s %s\n", tool, output);
        return 2;
    }
    std::string text;
    try {
        text = make();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", tool, error.what());
        return 1;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, argv[1]);
        return 1;
    }
    return 0;
}

}  // namespace pexlor::tools
