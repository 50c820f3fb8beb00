// GIF through giflib's low-level API: we read record by record, so every
// limit is checked from a descriptor before its pixels are decoded, and
// disposal, transparency and delays follow our rules rather than a loader's.
#include "core/gif/gif_decode.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/common/base64.hpp"

namespace pexlor::core {
namespace {

constexpr std::uint64_t kFrameBufferLimit = 256ull << 20;  // bytes of one RGBA frame
constexpr int kDisposeBackground = 2;

struct MemorySource {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

int read_source(GifFileType* gif, GifByteType* into, int wanted) {
    auto& source = *static_cast<MemorySource*>(gif->UserData);
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(wanted, 0)), source.bytes.size() - source.at);
    if (count > 0) std::memcpy(into, source.bytes.data() + source.at, count);
    source.at += count;
    return static_cast<int>(count);
}

struct GifClose {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifClose>;

// giflib leaves the code unset on a few short reads.
std::string error_text(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "Failed to read from given file";
}

struct FrameControl {
    int disposal = 0;
    int delay_cs = 0;  // hundredths of a second
    int transparent = -1;
};

struct Rect {
    std::uint32_t left = 0, top = 0, width = 0, height = 0;
};

enum class Next { Image, End };

// Reads records up to the next image descriptor (which it reads too),
// keeping the last graphic control block seen on the way.
std::expected<Next, std::string> read_to_image(GifFileType* gif, FrameControl& control) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return std::unexpected(error_text(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) return Next::End;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) return std::unexpected(error_text(gif->Error));
            return Next::Image;
        }
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return std::unexpected(error_text(gif->Error));
        bool first = true;
        while (block) {
            GraphicsControlBlock gcb{};
            // A control block of the wrong length is skipped like any unknown extension.
            if (first && code == GRAPHICS_EXT_FUNC_CODE && block[0] == 4 && DGifExtensionToGCB(4, block + 1, &gcb) == GIF_OK)
                control = {gcb.DisposalMode, gcb.DelayTime, gcb.TransparentColor};
            first = false;
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return std::unexpected(error_text(gif->Error));
        }
    }
}

// Skips the image data of a frame with no pixels.
std::expected<void, std::string> skip_image_data(GifFileType* gif) {
    int code_size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return std::unexpected(error_text(gif->Error));
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return std::unexpected(error_text(gif->Error));
    return {};
}

// The RGBA bytes of every possible index as one word; 0 (the transparent
// index, and indices past the colour table) leaves the canvas pixel as it is.
using FramePalette = std::array<std::uint32_t, 256>;

FramePalette expand_palette(const ColorMapObject& map, int transparent) {
    FramePalette palette{};
    const int count = std::min(map.ColorCount, 256);
    for (int i = 0; i < count; ++i) {
        if (i == transparent) continue;
        const std::uint8_t rgba[4] = {map.Colors[i].Red, map.Colors[i].Green, map.Colors[i].Blue, 255};
        std::memcpy(&palette[static_cast<std::size_t>(i)], rgba, 4);
    }
    return palette;
}

class Canvas {
public:
    Canvas(std::uint32_t width, std::uint32_t height) : width_(width), height_(height), rgba_(std::size_t{width} * height * 4) {}

    void clear(const Rect& rect) {
        if (rect.left >= width_ || rect.top >= height_) return;
        const std::uint32_t right = std::min<std::uint64_t>(std::uint64_t{rect.left} + rect.width, width_);
        const std::uint32_t bottom = std::min<std::uint64_t>(std::uint64_t{rect.top} + rect.height, height_);
        for (std::uint32_t y = rect.top; y < bottom; ++y)
            std::memset(&rgba_[(std::size_t{y} * width_ + rect.left) * 4], 0, std::size_t{right - rect.left} * 4);
    }

    // One frame row of palette indices at canvas row y, starting at column left.
    void draw_row(std::uint32_t y, std::uint32_t left, std::span<const GifPixelType> indices, const FramePalette& palette) {
        if (y >= height_ || left >= width_) return;
        const std::size_t count = std::min<std::size_t>(indices.size(), width_ - left);
        std::uint8_t* out = &rgba_[(std::size_t{y} * width_ + left) * 4];
        // A select instead of a branch: transparent pixels are common and unpredictable.
        for (std::size_t x = 0; x < count; ++x, out += 4) {
            std::uint32_t pixel;
            std::memcpy(&pixel, out, 4);
            const std::uint32_t colour = palette[indices[x]];
            pixel = colour != 0 ? colour : pixel;
            std::memcpy(out, &pixel, 4);
        }
    }

    std::span<const std::uint8_t> bytes() const { return rgba_; }

private:
    std::uint32_t width_, height_;
    std::vector<std::uint8_t> rgba_;
};

// Decodes the pixels of the frame whose descriptor was just read onto the canvas.
std::expected<void, std::string> draw_frame(GifFileType* gif, const Rect& rect, const FramePalette& palette, Canvas& canvas,
                                            std::vector<GifPixelType>& row) {
    if (rect.width == 0 || rect.height == 0) return skip_image_data(gif);
    row.resize(rect.width);
    const auto draw_line = [&](std::uint32_t y) -> std::expected<void, std::string> {
        if (DGifGetLine(gif, row.data(), static_cast<int>(rect.width)) == GIF_ERROR) return std::unexpected(error_text(gif->Error));
        canvas.draw_row(rect.top + y, rect.left, row, palette);
        return {};
    };
    if (!gif->Image.Interlace) {
        for (std::uint32_t y = 0; y < rect.height; ++y)
            if (auto drawn = draw_line(y); !drawn) return drawn;
        return {};
    }
    // Interlaced rows arrive in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
    constexpr std::uint32_t kStart[] = {0, 4, 2, 1};
    constexpr std::uint32_t kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (std::uint32_t y = kStart[pass]; y < rect.height; y += kStep[pass])
            if (auto drawn = draw_line(y); !drawn) return drawn;
    return {};
}

std::uint32_t delay_ms(int hundredths) { return hundredths == 0 ? 100u : static_cast<std::uint32_t>(hundredths) * 10u; }

}  // namespace

bool is_gif(std::span<const std::uint8_t> bytes) { return bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF", 3) == 0; }

std::expected<GifAnimation, std::string> decode_gif(std::span<const std::uint8_t> bytes) {
    MemorySource source{bytes};
    int open_error = 0;
    const GifFile gif(DGifOpen(&source, &read_source, &open_error));
    if (!gif) return std::unexpected("Could not parse GIF: " + error_text(open_error));
    FrameControl control;
    const auto first = read_to_image(gif.get(), control);
    if (!first) return std::unexpected("Could not parse GIF: " + first.error());
    if (*first == Next::End) return std::unexpected("Could not parse GIF: the file holds no image");

    const auto width = static_cast<std::uint32_t>(gif->SWidth);
    const auto height = static_cast<std::uint32_t>(gif->SHeight);
    if (width == 0 || height == 0) return std::unexpected("The GIF has no frames.");
    if (std::uint64_t{width} * height > kMaxGifScreenArea) return std::unexpected("GIF is too large (max 256\u00d7256).");

    GifAnimation animation{.width = width, .height = height};
    Canvas canvas(width, height);
    std::vector<GifPixelType> row;
    std::optional<std::pair<Rect, int>> previous;  // rectangle and disposal of the frame drawn last
    const std::uint64_t screen_area = std::uint64_t{width} * height;
    std::uint64_t pixels_decoded = 0;
    for (;;) {
        // Refused at its descriptor: no pixel of a frame past the limit is decoded.
        if (animation.frames.size() == kMaxGifFrames)
            return std::unexpected(fmt::format("GIF has too many frames (max {}).", kMaxGifFrames));
        const GifImageDesc& desc = gif->Image;
        const Rect rect{static_cast<std::uint32_t>(desc.Left), static_cast<std::uint32_t>(desc.Top),
                        static_cast<std::uint32_t>(desc.Width), static_cast<std::uint32_t>(desc.Height)};
        if (std::uint64_t{rect.width} * rect.height * 4 > kFrameBufferLimit)
            return std::unexpected(fmt::format("Could not decode GIF: a {}\u00d7{} frame exceeds the {} MiB memory limit", rect.width,
                                               rect.height, kFrameBufferLimit >> 20));
        pixels_decoded += std::uint64_t{rect.width} * rect.height;
        if (pixels_decoded > kMaxGifScreensPerFrame * screen_area * (animation.frames.size() + 1))
            return std::unexpected(fmt::format("GIF frames are too large for its screen (max {}\u00d7 its area per frame).",
                                               kMaxGifScreensPerFrame));
        const ColorMapObject* palette = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!palette) return std::unexpected("Could not decode GIF: the frame has no colour table");
        if (previous && previous->second == kDisposeBackground) canvas.clear(previous->first);
        if (auto drawn = draw_frame(gif.get(), rect, expand_palette(*palette, control.transparent), canvas, row); !drawn)
            return std::unexpected("Could not decode GIF: " + drawn.error());
        animation.frames.push_back({base64_encode(canvas.bytes()), delay_ms(control.delay_cs)});
        previous.emplace(rect, control.disposal);

        control = {};
        const auto next = read_to_image(gif.get(), control);
        if (!next) return std::unexpected("Could not decode GIF: " + next.error());
        if (*next == Next::End) return animation;
    }
}

}  // namespace pexlor::core
