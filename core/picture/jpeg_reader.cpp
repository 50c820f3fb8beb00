// JPEG through TurboJPEG. A warning (a truncated or damaged stream) stops the
// decode and fails it with the library's text: after a warning TurboJPEG
// reports a later fatal error as a warning too, with rows left unwritten,
// and the rows it makes up for a cut file cost as much as real ones (a few
// hundred bytes can claim 9000 x 9000).
#include <turbojpeg.h>

#include <climits>
#include <memory>

#include "core/picture/picture_readers.hpp"

namespace pexlor::core::picture {
namespace {

struct TjDestroy {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// Whether the first frame header is progressive (SOF2, SOF6, SOF10, SOF14):
// those keep every coefficient of the picture in memory while decoding.
bool is_progressive(std::span<const std::uint8_t> bytes) {
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) return false;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) { ++at; continue; }  // fill byte
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return (marker & 0x03) == 0x02;
        if (marker == 0xDA) return false;  // scan data before any frame header
        at += 2 + ((std::size_t{bytes[at + 2]} << 8) | bytes[at + 3]);
    }
    return false;
}

// Adobe CMYK JPEGs store inverted ink amounts, so the colour is ink times key.
void cmyk_to_rgb_in_place(Samples& samples) {
    const std::size_t pixels = samples.size() / 4;
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned k = samples[i * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) samples[i * 3 + c] = static_cast<std::uint8_t>((samples[i * 4 + c] * k + 127) / 255);
    }
    samples.resize(pixels * 3);
}

}  // namespace

std::expected<DecodedPicture, std::string> read_jpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    if (bytes.size() > ULONG_MAX) return std::unexpected(read_error("the JPEG file is too large."));
    const std::unique_ptr<void, TjDestroy> handle(tjInitDecompress());
    if (!handle) return std::unexpected(read_error(tjGetErrorStr2(nullptr)));
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), bytes.data(), size, &width, &height, &subsampling, &colorspace) != 0)
        return std::unexpected(read_error(tjGetErrorStr2(handle.get())));
    if (width <= 0 || height <= 0) return DecodedPicture{.width = 0, .height = 0, .channels = 3};

    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const int components = colorspace == TJCS_GRAY ? 1 : cmyk ? 4 : 3;
    const int pixel_format = colorspace == TJCS_GRAY ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_RGB;
    const int decoded_channels = tjPixelSize[pixel_format];
    // Output samples, plus two bytes a component for a progressive picture's coefficients.
    const unsigned working = static_cast<unsigned>(decoded_channels) + (is_progressive(bytes) ? 2u * components : 0u);
    if (auto fits = check_limits(static_cast<unsigned>(width), static_cast<unsigned>(height), working, cmyk ? 3 : decoded_channels, limits); !fits)
        return std::unexpected(fits.error());

    DecodedPicture picture{.width = static_cast<std::uint32_t>(width), .height = static_cast<std::uint32_t>(height),
                           .channels = cmyk ? 3 : decoded_channels};
    picture.samples.resize(std::size_t{picture.width} * picture.height * static_cast<unsigned>(decoded_channels));
    // LIMITSCANS refuses progressive files with absurd scan counts (a known way to burn CPU).
    if (tjDecompress2(handle.get(), bytes.data(), size, picture.samples.data(), width, 0, height, pixel_format,
                      TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING) != 0)
        return std::unexpected(read_error(tjGetErrorStr2(handle.get())));
    if (cmyk) cmyk_to_rgb_in_place(picture.samples);
    return picture;
}

}  // namespace pexlor::core::picture
