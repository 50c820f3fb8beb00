#pragma once
// The per-format readers behind decode_image and decode_image_512. Each reads
// the header first, checks the limits, and only then allocates the samples.
#include <cstdint>
#include <expected>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace pexlor::core::picture {

// Leaves new elements uninitialised: zeroing a photo-sized buffer first costs
// as much as a fast decode. Only for decoders that either write every sample
// or fail; a reader whose library may stop part way fills its buffer itself.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    using std::allocator<T>::allocator;
};
using Samples = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Samples in the layout the file was decoded in: 1 = grey, 2 = grey + alpha,
// 3 = RGB, 4 = RGBA; 8 bits each, rows top to bottom, no padding.
struct DecodedPicture {
    Samples samples;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 4;
};

struct DecodeLimits {
    std::uint32_t max_width;
    std::uint32_t max_height;
    std::uint64_t max_alloc_bytes;
    // What the step after decoding (scaling) allocates while the decoded
    // samples are still held, so the budget covers both; none when nothing follows.
    std::uint64_t (*after_decode_bytes)(std::uint32_t width, std::uint32_t height, int channels) = nullptr;
};

// Fails with the reader's text when width, height or the estimated
// allocation (the decoder's bytes per pixel times the pixel count, plus what
// follows the decode for a picture of `channels` channels) is over the limits.
std::expected<void, std::string> check_limits(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel,
                                              int channels, const DecodeLimits& limits);

// "Could not read the image: {detail}"
std::string read_error(std::string_view detail);

using Reader = std::expected<DecodedPicture, std::string> (*)(std::span<const std::uint8_t>, const DecodeLimits&);

std::expected<DecodedPicture, std::string> read_png(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);
std::expected<DecodedPicture, std::string> read_jpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);
std::expected<DecodedPicture, std::string> read_webp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);
std::expected<DecodedPicture, std::string> read_bmp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

// The reader for the content's format, or the text that refuses it.
std::expected<Reader, std::string> sniff_format(std::span<const std::uint8_t> bytes);

}  // namespace pexlor::core::picture
