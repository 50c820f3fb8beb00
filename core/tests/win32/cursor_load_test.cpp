// The Windows loader must accept the cursor files we write.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "core/cursor/cursor.hpp"
#include "core/cursor/cursor_file.hpp"
#include "core/cursor/cursor_presets.hpp"

namespace pexlor::core {
namespace cursor_load_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// LoadImageW without LR_SHARED gives a cursor the caller owns, and DestroyCursor is its matching
// release.
struct CursorDeleter {
    void operator()(HCURSOR cursor) const { DestroyCursor(cursor); }
};
using CursorHandle = std::unique_ptr<std::remove_pointer_t<HCURSOR>, CursorDeleter>;

// GetIconInfo creates new bitmaps for the caller, so they need deleting apart from the cursor they
// describe.
struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// A translucent ring on a transparent ground, shifted per frame.
Bytes ring_pixels(std::uint32_t side, std::uint32_t frame) {
    // Zero-filled, so each pixel the ring test below skips stays fully transparent.
    Bytes pixels(std::size_t{side} * side * 4, 0);
    const double centre = side / 2.0;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            // The double operand turns the unsigned coordinate into a double first, so pixels left
            // of or above the centre give negative distances instead of wrapping.
            const double dx = x - centre, dy = y - centre;
            const double d2 = dx * dx + dy * dy;
            // Squared distances avoid a square root. For side 32 the centre is 16 and the limits
            // are 76.8 and 204.8, a ring between radii of about 8.8 and 14.3 pixels.
            if (d2 < centre * centre * 0.8 && d2 > centre * centre * 0.3) {
                std::uint8_t* p = &pixels[(std::size_t{y} * side + x) * 4];
                // The first channel tells frames apart. The tests go up to frame 4, which gives
                // 160; from frame 7 on (280) the value would wrap in the byte.
                p[0] = static_cast<std::uint8_t>(40 * frame);
                p[1] = 0xFB;
                p[2] = 0xCA;
                // Columns alternate between opaque and half alpha, so the files carry partial
                // transparency as well as the two extremes.
                p[3] = static_cast<std::uint8_t>(x % 2 ? 255 : 128);
            }
        }
    return pixels;
}

// Gives each test a scratch directory, a way to pass bytes through the Windows loader and a check
// of the cursor that comes back. The directory is made before the test body and removed with its
// files afterwards.
class CursorLoad : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir_ = std::filesystem::temp_directory_path() /
               ("pexlor-cursor-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Returns an empty handle when Windows refuses the file, so callers must test it before use. A
    // side of 0, without LR_DEFAULTSIZE, asks for the image's own size.
    CursorHandle load(const std::string& name, const Bytes& bytes, int side = 0) {
        const std::filesystem::path path = dir_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement. A
        // named stream still open at the LoadImageW call could leave the loader a partly written
        // file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return CursorHandle(static_cast<HCURSOR>(
            LoadImageW(nullptr, path.wstring().c_str(), IMAGE_CURSOR, side, side, LR_LOADFROMFILE)));
    }

    // The loaded cursor's hotspot and the size of its mask bitmap.
    static void expect_cursor(HCURSOR cursor, std::uint32_t side, std::uint32_t hotspot_x, std::uint32_t hotspot_y) {
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(cursor, &info));
        // Both bitmaps get an owner before any further check, because a failed ASSERT returns at
        // once and would leak them.
        BitmapHandle mask(info.hbmMask);
        BitmapHandle colour(info.hbmColor);
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot, hotspot_x);
        EXPECT_EQ(info.yHotspot, hotspot_y);
        BITMAP bitmap{};
        // A monochrome cursor has no colour bitmap, so the mask stands in. Such a mask is twice as
        // tall as the cursor, but its width is the same in both cases, and the width is what gets
        // compared.
        ASSERT_TRUE(GetObjectW(colour ? colour.get() : mask.get(), sizeof bitmap, &bitmap));
        EXPECT_EQ(static_cast<std::uint32_t>(bitmap.bmWidth), side);
    }

    std::filesystem::path dir_;
};

TEST_F(CursorLoad, StaticCursors) {
    // The pointer preset as the program builds it, at the sizes it writes.
    for (const std::uint32_t side : {32u, 48u, 64u, 96u, 128u, 256u}) {
        SCOPED_TRACE(side);
        const auto source = render_cursor_preset("pointer", side);
        ASSERT_TRUE(source.has_value());
        CursorBuildOptions options;
        options.size = side;
        options.hotspot_x = 0.125;
        options.hotspot_y = 0.0625;
        options.outline = true;
        options.outline_color = 0xFF000000;
        options.large_source = true;
        const auto built = build_cursor_frames(*source, options);
        ASSERT_TRUE(built.has_value()) << built.error();
        // The expected hotspot is the one the build returned, not one worked out here from 0.125
        // and 0.0625, so the test covers the file and its loading rather than the rounding.
        const CursorFileImage image{built->frames[0].pixels, built->hotspot_x, built->hotspot_y, side, side};
        const auto file = write_cursor_file({&image, 1});
        ASSERT_TRUE(file.has_value()) << file.error();
        const CursorHandle cursor = load("static-" + std::to_string(side) + ".cur", *file);
        ASSERT_TRUE(cursor) << "LoadImageW failed: " << GetLastError();
        expect_cursor(cursor.get(), side, built->hotspot_x, built->hotspot_y);
    }
}

TEST_F(CursorLoad, StaticCursorWithSeveralSizes) {
    const Bytes small = ring_pixels(32, 0), medium = ring_pixels(64, 0), large = ring_pixels(256, 0);
    // Hotspots out of proportion, so a stretched neighbour would not pass for the image asked.
    const CursorFileImage images[] = {{small, 3, 5, 32, 32}, {medium, 40, 9, 64, 64}, {large, 200, 17, 256, 256}};
    const auto file = write_cursor_file(images);
    ASSERT_TRUE(file.has_value()) << file.error();
    // Asking for each size must pick that image out of the directory. Wine 8
    // answers a request for 256 with the 64 image stretched (it picks by the
    // directory byte, where 256 is 0); StaticCursors loads a 256 file on its own.
    for (const CursorFileImage& image : images) {
        SCOPED_TRACE(image.width);
        if (image.width == 256) continue;
        // The same name is written again for each size; opening the stream truncates the old file,
        // and the previous cursor has been released at the end of its loop pass.
        const CursorHandle cursor = load("sizes.cur", *file, static_cast<int>(image.width));
        ASSERT_TRUE(cursor) << "LoadImageW failed: " << GetLastError();
        expect_cursor(cursor.get(), image.width, image.hotspot_x, image.hotspot_y);
    }
}

// Covers a single frame as well as several, since both go through the animated writer. The hotspot
// differs in x and y, for example 64 and 32 at side 128, so swapped coordinates would show.
TEST_F(CursorLoad, AnimatedCursors) {
    struct Case { std::uint32_t side, frames; };
    for (const Case c : {Case{32, 1}, {32, 4}, {64, 3}, {128, 2}, {256, 1}, {256, 5}}) {
        SCOPED_TRACE(std::to_string(c.side) + " px, " + std::to_string(c.frames) + " frames");
        std::vector<RgbaFrame> frames;
        // Pixels and the second value both change with the frame: 40, 70, 100 and so on.
        for (std::uint32_t i = 0; i < c.frames; ++i) frames.push_back({ring_pixels(c.side, i), 40 + 30 * i});
        const auto file = write_animated_cursor(c.side, c.side, frames, c.side / 2, c.side / 4);
        ASSERT_TRUE(file.has_value()) << file.error();
        const CursorHandle cursor =
            load("animated-" + std::to_string(c.side) + "-" + std::to_string(c.frames) + ".ani", *file);
        ASSERT_TRUE(cursor) << "LoadImageW failed: " << GetLastError();
        expect_cursor(cursor.get(), c.side, c.side / 2, c.side / 4);
    }
}

}  // namespace
}  // namespace cursor_load_test
}  // namespace pexlor::core
