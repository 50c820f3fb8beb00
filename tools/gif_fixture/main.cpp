// gif_fixture <file.gif>: the largest GIF the decoder's limits accept, for
// the memory figures: 200 frames of 512 x 512 (four screens each, the most a
// frame may cover) on a 256 x 256 screen, each a solid colour of its own so
// that every canvas differs. Written by giflib's encoder, whose LZW packs a
// solid frame into well under a kilobyte.
#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/fixture_writer/write_fixture.hpp"

namespace {

constexpr int kScreen = 256;
constexpr int kFrameSide = 512;
constexpr int kFrames = 200;
constexpr int kDelayCs = 4;

int append(GifFileType* gif, const GifByteType* bytes, int count) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    return count;
}

struct CloseGif {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

struct FreeMap {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

void check(int result, GifFileType* gif, const char* what) {
    if (result == GIF_ERROR) throw std::runtime_error(std::string(what) + ": " + GifErrorString(gif->Error));
}

std::string gif_text() {
    std::string out;
    int error = 0;
    std::unique_ptr<GifFileType, CloseGif> gif(EGifOpen(&out, &append, &error));
    if (!gif) throw std::runtime_error(GifErrorString(error));
    std::array<GifColorType, 256> colours{};
    for (int i = 0; i < 256; ++i)
        colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 7)};
    const std::unique_ptr<ColorMapObject, FreeMap> map(GifMakeMapObject(256, colours.data()));
    EGifSetGifVersion(gif.get(), true);
    check(EGifPutScreenDesc(gif.get(), kScreen, kScreen, 8, 0, map.get()), gif.get(), "screen");
    std::vector<GifPixelType> row(kFrameSide);
    for (int frame = 0; frame < kFrames; ++frame) {
        GraphicsControlBlock control{.DisposalMode = DISPOSAL_UNSPECIFIED, .UserInputFlag = false, .DelayTime = kDelayCs,
                                     .TransparentColor = NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        const auto length = EGifGCBToExtension(&control, extension);
        check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), gif.get(), "control");
        check(EGifPutImageDesc(gif.get(), 0, 0, kFrameSide, kFrameSide, false, nullptr), gif.get(), "descriptor");
        std::fill(row.begin(), row.end(), static_cast<GifPixelType>(frame % 255 + 1));
        for (int y = 0; y < kFrameSide; ++y) check(EGifPutLine(gif.get(), row.data(), kFrameSide), gif.get(), "row");
    }
    gif.reset();  // writes the trailer
    return out;
}

}  // namespace

int main(int argc, char** argv) { return pexlor::tools::write_fixture(argc, argv, "gif_fixture", "<file.gif>", gif_text); }
