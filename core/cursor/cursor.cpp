/*
 * Turns a profile's picture or animation into square cursor frames of one size.
 * cursor_source_from_profile checks the limits and obtains the frames; build_cursor_frames then
 * fits each one into the square, draws an optional outline beneath it, applies the opacity and
 * places the hotspot. Resampler and OutlinePainter are made once and reused for all frames, since
 * the geometry is the same for each. Errors come back as text, and the first one ends the build.
 */
#include "core/cursor/cursor.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/common/numeric.hpp"
#include "core/cursor/cursor_outline.hpp"
#include "core/picture/profile_frames.hpp"
#include "core/picture/resample.hpp"
#include "core/raster/raster.hpp"

namespace pexlor::core {
namespace {

constexpr std::uint32_t kMaxProfileSide = 1024;
constexpr std::size_t kMaxProfileFrames = 200;
constexpr std::uint64_t kMaxProfilePixels = 16'000'000;
constexpr std::uint32_t kMinSize = 16;
constexpr std::uint32_t kMaxSize = 256;

// A colour holds red in its lowest byte and alpha in its highest, so only the top byte is
// replaced.
RgbaColor with_alpha(RgbaColor colour, std::uint8_t alpha) {
    return (colour & 0x00FFFFFFu) | (RgbaColor{alpha} << 24);
}

// Maps a fraction of the side to a pixel index from 0 to size - 1; size must not be 0. With size
// 32, 0.5 gives 15.5, rounded to 16, and 1.0 gives 31. A fraction that is not finite counts as the
// middle.
std::uint32_t hotspot_pixel(double fraction, std::uint32_t size) {
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.5;
    return std::min(size - 1, round_to<std::uint32_t>(f * (size - 1)));
}

// Resizes frames to nw x nh with the chosen filter. It keeps one source
// buffer for all frames, so no frame costs a fresh allocation, and holds the
// latest result until the next frame.
class Resampler {
public:
    Resampler(std::uint32_t width, std::uint32_t height, std::uint32_t nw, std::uint32_t nh, double scale,
              bool large_source)
        : nw_(nw), nh_(nh), scale_(scale), large_source_(large_source) {
        triangle_source_.width = nearest_source_.width = width;
        triangle_source_.height = nearest_source_.height = height;
    }

    // The returned span points into a result member, so it is valid only until the next call. The
    // size checks matter because the caller indexes the span by nw_ and nh_ without looking at its
    // length.
    std::expected<std::span<const std::uint8_t>, std::string> resample(std::span<const std::uint8_t> frame) {
        if (large_source_) {
            triangle_source_.samples.assign(frame.begin(), frame.end());
            auto resized = picture::resample_triangle(triangle_source_, nw_, nh_, picture::AlphaWeighting::none);
            if (!resized) return std::unexpected(resized.error());
            triangle_result_ = std::move(*resized);
            if (triangle_result_.samples.size() != std::size_t{nw_} * nh_ * 4)
                return std::unexpected("Invalid cursor frame size.");
            return std::span<const std::uint8_t>(triangle_result_.samples);
        }
        nearest_source_.pixels.assign(frame.begin(), frame.end());
        // This path passes the scale and not the target size, so the side lengths that
        // scale_raster arrives at must agree with nw_ and nh_, as checked below.
        auto scaled = scale_raster(nearest_source_, scale_);
        if (!scaled) return std::unexpected(scaled.error());
        nearest_result_ = std::move(*scaled);
        if (nearest_result_.width != nw_ || nearest_result_.height != nh_)
            return std::unexpected("Invalid cursor frame size.");
        return std::span<const std::uint8_t>(nearest_result_.pixels);
    }

private:
    std::uint32_t nw_, nh_;
    double scale_;
    bool large_source_;
    picture::DecodedPicture triangle_source_, triangle_result_;
    Raster nearest_source_, nearest_result_;
};

}  // namespace

// All limits are tested before profile_frames is called, so an oversized profile is refused from
// its stated sizes and frame count alone.
std::expected<CursorSource, std::string> cursor_source_from_profile(const Profile& profile) {
    if (profile.width == 0 || profile.height == 0) return std::unexpected("The cursor has no pixels.");
    if (profile.width > kMaxProfileSide || profile.height > kMaxProfileSide)
        return std::unexpected("The cursor is too large (max 1024\u00d71024).");
    std::uint64_t frame_count = 1;
    if (profile.animation) {
        if (profile.animation->frames.size() > kMaxProfileFrames)
            return std::unexpected("The cursor has too many frames (max 200).");
        frame_count = profile.animation->frames.size();
    }
    // The side and frame limits above keep this product far below 64-bit overflow. At 1024 by
    // 1024, 15 frames make 15,728,640 pixels and pass, while 16 make 16,777,216 and are refused.
    if (frame_count * profile.width * profile.height > kMaxProfilePixels)
        return std::unexpected("The cursor animation is too large.");

    auto frames = profile_frames(profile);
    if (!frames) return std::unexpected(frames.error());
    CursorSource source;
    source.frames = std::move(*frames);
    source.width = profile.width;
    source.height = profile.height;
    return source;
}

// Out-of-range options are clamped and not refused; the errors concern the source, a failed step
// or a result with nothing to see.
std::expected<CursorImage, std::string> build_cursor_frames(const CursorSource& source,
                                                            const CursorBuildOptions& options) {
    if (source.frames.empty()) return std::unexpected("The cursor has no frames.");
    if (source.width == 0 || source.height == 0) return std::unexpected("The cursor has no pixels.");

    const std::uint32_t size = std::clamp(options.size, kMinSize, kMaxSize);
    const double opacity = std::isfinite(options.opacity) ? std::clamp(options.opacity, 0.2, 1.0) : 1.0;
    const auto outline_alpha = static_cast<std::uint8_t>(options.outline_color >> 24);
    // A fully transparent outline counts as none, so the picture then gets the whole square.
    const bool outlined = options.outline && outline_alpha != 0;
    // An outline takes one pixel from each side of the square, leaving room for it around a
    // picture that fills the box.
    const double box = outlined ? size - 2.0 : static_cast<double>(size);
    // The tighter side decides, which keeps the proportions. A 64 by 32 source in an outlined
    // 32-pixel cursor has a box of 30 and a scale of 0.46875, giving 30 by 15 pixels at offset 1,
    // 8.
    const double scale = std::min(box / source.width, box / source.height);
    // The lower bound of 1 keeps a very thin picture from vanishing: one pixel of height at scale
    // 0.032 would round to 0.
    const std::uint32_t nw = std::max<std::uint32_t>(1, round_to<std::uint32_t>(source.width * scale));
    const std::uint32_t nh = std::max<std::uint32_t>(1, round_to<std::uint32_t>(source.height * scale));
    // The outline grows with the cursor: radius 1 below size 64, 2 from 64, and 8 at 256.
    const std::uint32_t radius = std::max<std::uint32_t>(1, size / 32);
    const std::uint32_t ox = (size - nw) / 2;
    const std::uint32_t oy = (size - nh) / 2;
    // The source size is unlimited: a byte count past what memory can address matches no frame.
    const std::uint64_t pixel_count = std::uint64_t{source.width} * source.height;
    const bool addressable = pixel_count <= std::numeric_limits<std::size_t>::max() / 4;

    CursorImage image;
    image.frames.reserve(source.frames.size());
    bool visible = false;
    std::vector<std::uint8_t> mask;
    Resampler resampler(source.width, source.height, nw, nh, scale, options.large_source);
    OutlinePainter painter(outlined ? size : 0, radius, outline_alpha);
    for (const RgbaFrame& frame : source.frames) {
        // Every frame must match the source's stated size exactly, as the loops below read pixels
        // by position.
        if (!addressable || frame.pixels.size() != pixel_count * 4) return std::unexpected("Invalid cursor frame size.");
        // A picture already of the fitted size is used as it is.
        std::span<const std::uint8_t> fitted = frame.pixels;
        if (nw != source.width || nh != source.height) {
            auto resized = resampler.resample(frame.pixels);
            if (!resized) return std::unexpected(resized.error());
            fitted = *resized;
        }
        auto canvas = create_raster(size, size);
        if (!canvas) return std::unexpected(canvas.error());

        // The outline is blended before the picture so that the picture lies on top of it. It is
        // derived from the fitted frame's alpha, placed in a mask of the full square so that the
        // outline can reach beyond the picture's own rectangle.
        if (outlined) {
            // The mask is shared by all frames, so it has to be cleared each time or the previous
            // frame's shape would remain in it.
            mask.assign(std::size_t{size} * size, 0);
            for (std::uint32_t y = 0; y < nh; ++y)
                for (std::uint32_t x = 0; x < nw; ++x)
                    mask[std::size_t{oy + y} * size + ox + x] = fitted[(std::size_t{y} * nw + x) * 4 + 3];
            const std::span<const std::uint8_t> alphas = painter.paint(mask);
            for (std::uint32_t y = 0; y < size; ++y)
                for (std::uint32_t x = 0; x < size; ++x)
                    if (const std::uint8_t a = alphas[std::size_t{y} * size + x]; a != 0)
                        blend_pixel(*canvas, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                    with_alpha(options.outline_color, a));
        }

        for (std::uint32_t y = 0; y < nh; ++y)
            for (std::uint32_t x = 0; x < nw; ++x) {
                const std::uint8_t* p = &fitted[(std::size_t{y} * nw + x) * 4];
                if (p[3] == 0) continue;
                const RgbaColor colour = RgbaColor{p[0]} | RgbaColor{p[1]} << 8 | RgbaColor{p[2]} << 16 |
                                         RgbaColor{p[3]} << 24;
                blend_pixel(*canvas, static_cast<std::int32_t>(ox + x), static_cast<std::int32_t>(oy + y), colour);
            }

        // Opacity is applied to the finished canvas, so outline and picture fade together and the
        // outline does not show through more strongly where the two overlap. Only the alpha bytes
        // change: 255 at opacity 0.2 becomes 51.
        for (std::size_t i = 3; i < canvas->pixels.size(); i += 4) {
            std::uint8_t& alpha = canvas->pixels[i];
            if (opacity < 1.0) alpha = static_cast<std::uint8_t>(std::min(255, round_to<int>(alpha * opacity)));
            // Judged after the opacity, since a faint alpha can round away: 2 at 0.2 gives 0.4 and
            // so 0. One visible pixel in any frame is enough, so an animation may contain blank
            // frames.
            visible |= alpha != 0;
        }
        image.frames.push_back({std::move(canvas->pixels), frame.delay_ms});
    }
    if (!visible) return std::unexpected("This cursor is invisible.");

    // The fractions refer to the whole square, including the margins around the fitted picture,
    // and not to the picture itself.
    image.hotspot_x = hotspot_pixel(options.hotspot_x, size);
    image.hotspot_y = hotspot_pixel(options.hotspot_y, size);
    image.width = size;
    image.height = size;
    return image;
}

}  // namespace pexlor::core
