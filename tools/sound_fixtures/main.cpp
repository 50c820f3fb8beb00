// ogg_shapes <small.ogg> <folder>: writes the fuzz seeds made from the file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "desktop/sound/fixtures/ogg_shapes.hpp"

// Exits with 2 for wrong arguments and 1 for unusable input or a failed write. An input that
// cannot be opened reads as empty, yields no shapes and gets the same message as a file of another
// kind.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ogg_shapes <small.ogg> <folder>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const pexlor::tools::OggBytes small{std::istreambuf_iterator<char>(in), {}};
    const auto shapes = pexlor::tools::seed_shapes(small);
    if (shapes.empty()) {
        std::fprintf(stderr, "ogg_shapes: %s is not an Ogg Vorbis file\n", argv[1]);
        return 1;
    }
    for (const auto& shape : shapes) {
        const std::string path = std::string(argv[2]) + "/" + shape.name;
        // The folder must already exist, since opening a stream does not create it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(shape.bytes.data()), static_cast<std::streamsize>(shape.bytes.size()));
        // Closing flushes the buffer, so a late write error shows in the check below. Files
        // written before a failure stay.
        out.close();
        if (!out) {
            std::fprintf(stderr, "ogg_shapes: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), shape.bytes.size());
    }
    return 0;
}
