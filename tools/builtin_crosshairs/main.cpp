// builtin_crosshairs <picture-folder> <contact-sheet.png>: draws the fourteen
// picture built-ins into <picture-folder>/<file>.png and the contact sheet of
// all 24 built-ins in library order.
#include <cstdio>
#include <fstream>
#include <string>

#include "core/picture/png_encode.hpp"
#include "core/raster/raster.hpp"
#include "core/builtin/builtin_library.hpp"
#include "core/builtin/builtin_pictures.hpp"
#include "tools/builtin_crosshairs/builtin_drawings.hpp"
#include "tools/builtin_crosshairs/contact_sheet.hpp"

namespace {

// Reports its own errors, so callers only turn false into an exit code.
bool write_png(const std::string& path, const pexlor::core::Raster& raster) {
    auto png = pexlor::core::encode_png(raster.width, raster.height, raster.pixels);
    if (!png) {
        std::fprintf(stderr, "builtin_crosshairs: %s: %s\n", path.c_str(), png.error().c_str());
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    // Closing before the test flushes the buffer, so a late write error is seen too. A file that
    // never opened also ends up in this check.
    file.close();
    if (!file) std::fprintf(stderr, "builtin_crosshairs: cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: builtin_crosshairs <picture-folder> <contact-sheet.png>\n");
        return 2;
    }
    // The entries hold views of the names, so the name tables must outlive this list. Shapes go in
    // first and pictures after them, which sets the order on the sheet.
    std::vector<pexlor::tools::SheetEntry> library;
    for (const auto& shape : pexlor::core::builtin_shapes) {
        pexlor::core::Raster raster = *pexlor::core::create_raster(64, 64);
        pexlor::core::draw_shape(raster, shape.key, 0xFFFFFFFFu, shape.params);
        library.push_back({shape.name, std::move(raster)});
    }
    const auto pictures = pexlor::tools::draw_builtin_pictures();
    // The drawings come back in the order of builtin_pictures, so one index serves both lists.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const auto& picture = pictures[i];
        // The folder must already exist, as the stream creates only the file. The first failure
        // ends the run: pictures written so far stay and no sheet is made.
        if (!write_png(std::string(argv[1]) + "/" + std::string(picture.file) + ".png", picture.raster)) return 1;
        library.push_back({pexlor::core::builtin_pictures[i].name, picture.raster});
    }
    return write_png(argv[2], pexlor::tools::contact_sheet(library)) ? 0 : 1;
}
