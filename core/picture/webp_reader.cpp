// WebP through libwebp's advanced API, decoding straight into our buffer.
#include <webp/decode.h>

#include "core/picture/picture_readers.hpp"

namespace pexlor::core::picture {
namespace {

// libwebp gives status codes only; these are their meanings.
std::string_view status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory while decoding the WebP file.";
        case VP8_STATUS_INVALID_PARAM: return "invalid WebP decoding parameters.";
        case VP8_STATUS_BITSTREAM_ERROR: return "the WebP data is corrupt.";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "the WebP file uses an unsupported feature (such as animation).";
        case VP8_STATUS_SUSPENDED:
        case VP8_STATUS_NOT_ENOUGH_DATA: return "the WebP file is truncated.";
        case VP8_STATUS_USER_ABORT: return "WebP decoding was aborted.";
        case VP8_STATUS_OK: break;
    }
    // Reached for VP8_STATUS_OK, which callers here never pass, and for a value outside the enum.
    return "the WebP file could not be decoded.";
}

}  // namespace

std::expected<DecodedPicture, std::string> read_webp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    WebPDecoderConfig config;
    // Has to run before config is used otherwise: it clears the fields that are not set below, and
    // gives 0 on a library version mismatch.
    if (!WebPInitDecoderConfig(&config)) return std::unexpected(read_error("the WebP decoder is not the version built against."));
    if (const auto status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input); status != VP8_STATUS_OK)
        return std::unexpected(read_error(status_text(status)));
    const auto width = static_cast<std::uint32_t>(config.input.width);
    const auto height = static_cast<std::uint32_t>(config.input.height);
    const int channels = config.input.has_alpha ? 4 : 3;
    // Lossless (or mixed) pictures also keep one 32-bit ARGB word a pixel while decoding.
    const unsigned working = static_cast<unsigned>(channels) + (config.input.format == 1 ? 0u : 4u);
    // Only the header has been parsed so far, so an oversized claim ends here before the buffer is
    // allocated. An opaque lossless picture passes 3 + 4 = 7 working bytes a pixel, a lossy one
    // with alpha 4.
    if (auto fits = check_limits(width, height, working, channels, limits); !fits) return std::unexpected(fits.error());

    DecodedPicture picture{.width = width, .height = height, .channels = channels};
    picture.samples.resize(std::size_t{width} * height * static_cast<unsigned>(channels));
    config.output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
    // libwebp writes into picture.samples instead of allocating its own output, so the vector must
    // not be resized between here and the end of the decode.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = picture.samples.data();
    // Rows are packed without padding: 100 RGB pixels give a stride of 300.
    config.output.u.RGBA.stride = static_cast<int>(width) * channels;
    config.output.u.RGBA.size = picture.samples.size();
    const auto status = WebPDecode(bytes.data(), bytes.size(), &config);
    // Leaves external memory alone, so the samples survive. It comes before the status check so
    // that failures pass through it too.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return std::unexpected(read_error(status_text(status)));
    return picture;
}

}  // namespace pexlor::core::picture
