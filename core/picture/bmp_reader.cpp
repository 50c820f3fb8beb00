// BMP through stb_image, built here with every other format switched off and
// every function static, so nothing else in the program can reach its
// loaders for other formats.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

#include "core/picture/picture_readers.hpp"

namespace pexlor::core::picture {
namespace {

using StbPixels = std::unique_ptr<stbi_uc, decltype(&stbi_image_free)>;

std::uint32_t le(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t{at + i < bytes.size() ? bytes[at + i] : std::uint8_t{0}} << (8 * i);
    return value;
}

// stb keeps a palette BMP's colours in an uninitialised local table of 256
// and looks up every pixel index in it, also indices past the file's own
// palette. Such a file is given to stb with its palette filled up to the
// size its indices can reach, in a colour the palette does not hold, and
// pixels of that colour become transparent black afterwards, as in GIFs.
class PaddedPalette {
public:
    // None when every index the file can hold finds a colour in it; an error
    // when the palette would start past the pixel data (stb then reads none).
    static std::expected<std::optional<PaddedPalette>, std::string> of(std::span<const std::uint8_t> bytes) {
        // stb's own reading of the headers: the palette follows the info header
        // and fills the gap up to the pixel data, 3 bytes an entry after a
        // 12-byte header and 4 after the others.
        const auto offset = static_cast<std::int32_t>(le(bytes, 10, 4));
        const std::uint32_t header = le(bytes, 14, 4);
        const bool core = header == 12;
        const std::uint32_t bits = le(bytes, core ? 24 : 28, 2);
        if (bits != 1 && bits != 4 && bits != 8) return std::nullopt;
        const int entry = core ? 3 : 4;
        const std::int64_t gap = std::int64_t{offset} - 14 - (core ? 24 : std::int64_t{header});
        const std::int64_t entries = core ? gap / 3 : gap / 4;
        if (gap < 0) return std::unexpected(read_error("the BMP's palette lies past its pixel data."));
        const std::int64_t needed = std::int64_t{1} << bits;
        if (entries == 0 || entries >= needed) return std::nullopt;

        PaddedPalette padded;
        padded.bytes_ = bytes;
        padded.insert_at_ = 14 + (core ? 12 : header) + static_cast<std::size_t>(entries) * entry;
        const auto held = [&](std::uint32_t rgb) {
            for (std::int64_t i = 0; i < entries; ++i)
                if (le(bytes, 14 + (core ? 12 : header) + static_cast<std::size_t>(i) * entry, 3) == rgb) return true;
            return false;
        };
        std::uint32_t bgr = 0x010203;  // at most 255 colours are held: one of the next 256 is free
        while (held(bgr)) ++bgr;
        padded.marker_ = {static_cast<std::uint8_t>(bgr >> 16), static_cast<std::uint8_t>(bgr >> 8), static_cast<std::uint8_t>(bgr)};
        for (std::int64_t i = entries; i < needed; ++i)
            for (int k = 0; k < entry; ++k) padded.inserted_.push_back(k < 3 ? static_cast<std::uint8_t>(bgr >> (8 * k)) : 0);
        const std::uint32_t moved = static_cast<std::uint32_t>(offset) + static_cast<std::uint32_t>(padded.inserted_.size());
        for (int k = 0; k < 4; ++k) padded.offset_[k] = static_cast<std::uint8_t>(moved >> (8 * k));
        return std::optional<PaddedPalette>(std::move(padded));
    }

    StbPixels load(int& width, int& height, int& channels) {
        const stbi_io_callbacks callbacks{&PaddedPalette::read, &PaddedPalette::skip, &PaddedPalette::eof};
        return StbPixels(stbi_load_from_callbacks(&callbacks, this, &width, &height, &channels, 4), &stbi_image_free);
    }

    // Pixels of the filler colour came from indices past the palette.
    void clear_filled(std::span<std::uint8_t> rgba) const {
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            if (rgba[i] == marker_[0] && rgba[i + 1] == marker_[1] && rgba[i + 2] == marker_[2])
                std::fill_n(rgba.begin() + static_cast<std::ptrdiff_t>(i), 4, std::uint8_t{0});
    }

private:
    std::size_t length() const { return std::max(bytes_.size(), insert_at_) + inserted_.size(); }

    // The file as stb reads it: the pixel offset moved, the filler entries
    // after the palette (bytes past the end read as zero, as stb reads them).
    std::uint8_t at(std::size_t position) const {
        if (position >= 10 && position < 14) return offset_[position - 10];
        if (position >= insert_at_ && position < insert_at_ + inserted_.size()) return inserted_[position - insert_at_];
        if (position >= insert_at_) position -= inserted_.size();
        return position < bytes_.size() ? bytes_[position] : 0;
    }

    static int read(void* user, char* data, int size) {
        auto& self = *static_cast<PaddedPalette*>(user);
        int done = 0;
        for (; done < size && self.position_ < self.length(); ++done) data[done] = static_cast<char>(self.at(self.position_++));
        return done;
    }
    static void skip(void* user, int count) {
        auto& self = *static_cast<PaddedPalette*>(user);
        if (count < 0 && static_cast<std::size_t>(-static_cast<std::int64_t>(count)) > self.position_)
            self.position_ = 0;
        else
            self.position_ = std::min(self.length(), static_cast<std::size_t>(static_cast<std::int64_t>(self.position_) + count));
    }
    static int eof(void* user) {
        const auto& self = *static_cast<PaddedPalette*>(user);
        return self.position_ >= self.length() ? 1 : 0;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t insert_at_ = 0;
    std::vector<std::uint8_t> inserted_;
    std::array<std::uint8_t, 4> offset_{};
    std::array<std::uint8_t, 3> marker_{};  // R, G, B as stb gives them
    std::size_t position_ = 0;
};

}  // namespace

std::expected<DecodedPicture, std::string> read_bmp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    if (bytes.size() > INT_MAX) return std::unexpected(read_error("the BMP file is too large."));
    const int size = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // stb's failure texts are thread-local in C++, so concurrent calls keep their own.
    if (!stbi_info_from_memory(bytes.data(), size, &width, &height, &channels)) return std::unexpected(read_error(stbi_failure_reason()));
    if (width <= 0 || height <= 0) return DecodedPicture{.width = 0, .height = 0, .channels = 4};
    // stb's RGBA buffer and our copy of it.
    if (auto fits = check_limits(static_cast<unsigned>(width), static_cast<unsigned>(height), 8, 4, limits); !fits)
        return std::unexpected(fits.error());
    // stb reads past the end of a cut file as zeros, so a few bytes claiming
    // a huge picture would cost seconds of decoding and scaling for pixels
    // that are not there. Every BMP stb reads stores its rows uncompressed.
    const bool core = le(bytes, 14, 4) == 12;
    const std::uint64_t stride = (std::uint64_t{static_cast<unsigned>(width)} * le(bytes, core ? 24 : 28, 2) + 31) / 32 * 4;
    if (std::uint64_t{le(bytes, 10, 4)} + stride * static_cast<unsigned>(height) > bytes.size())
        return std::unexpected(read_error("the BMP file is shorter than its pixels."));

    auto palette = PaddedPalette::of(bytes);
    if (!palette) return std::unexpected(palette.error());
    std::optional<PaddedPalette>& padded = *palette;
    const StbPixels decoded = padded ? padded->load(width, height, channels)
                                     : StbPixels(stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4), &stbi_image_free);
    if (!decoded) return std::unexpected(read_error(stbi_failure_reason()));
    DecodedPicture picture{.width = static_cast<std::uint32_t>(width), .height = static_cast<std::uint32_t>(height), .channels = 4};
    picture.samples.assign(decoded.get(), decoded.get() + std::size_t{picture.width} * picture.height * 4);
    if (padded) padded->clear_filled(picture.samples);
    return picture;
}

}  // namespace pexlor::core::picture
