/*
 * Builds an OverlayBind from a stored bind, or returns a message saying why it can't. The kind is
 * settled first, then the fields are copied, and only an image bind goes on to have its asset read
 * and decoded into frames.
 */
#include "overlay/binds/bind_prepare.hpp"

#include <fmt/format.h>

#include "core/common/base64.hpp"
#include "core/gif/gif_decode.hpp"
#include "core/picture/image_decode.hpp"
#include "core/raster/color.hpp"
#include "core/store/assets.hpp"

namespace pexlor::overlay {
namespace {

// The match is exact, so "Text" is refused as unknown.
std::expected<BindKind, std::string> parse_kind(const std::string& kind) {
    if (kind == "text") return BindKind::text;
    if (kind == "image") return BindKind::image;
    if (kind == "sound") return BindKind::sound;
    return std::unexpected(fmt::format("unknown bind kind: {}", kind));
}

// A failure can leave some frames in `out`; prepare_bind then returns the error and drops the
// partial bind.
std::expected<void, std::string> decode_picture(const std::string& asset, const core::StorePorts& ports,
                                                OverlayBind& out) {
    auto bytes = core::read_asset(asset, ports);
    if (!bytes) return std::unexpected(fmt::format("could not read asset {}: {}", asset, bytes.error()));
    // The content decides, not the name: a GIF saved as .png still animates.
    if (core::is_gif(*bytes)) {
        auto gif = core::decode_gif(*bytes);
        if (!gif) return std::unexpected(std::move(gif.error()));
        for (const auto& frame : gif->frames) {
            // GIF frames arrive as base64 text, and one that does not decode fails the whole bind.
            auto pixels = core::base64_decode(frame.pixels);
            if (!pixels) return std::unexpected(std::string("invalid GIF frame pixels"));
            out.frames.push_back({std::move(*pixels), frame.delay});
        }
        out.width = gif->width;
        out.height = gif->height;
        return {};
    }
    auto picture = core::decode_image_512(*bytes);
    if (!picture) return std::unexpected(std::move(picture.error()));
    out.width = picture->width;
    out.height = picture->height;
    // A still picture is stored as a single frame with delay 0, so readers find both sorts in
    // `frames`.
    out.frames.push_back({std::move(picture->pixels), 0});
    return {};
}

}  // namespace

std::expected<OverlayBind, std::string> prepare_bind(const core::Bind& bind, const core::StorePorts& ports) {
    auto kind = parse_kind(bind.kind);
    if (!kind) return std::unexpected(std::move(kind.error()));
    OverlayBind out;
    out.id = bind.id;
    out.hotkey = bind.hotkey;
    out.kind = *kind;
    out.text = bind.text;
    out.colour = kOpaqueWhite;
    // A colour that is absent or does not parse leaves white in place rather than failing the
    // bind.
    if (bind.color)
        if (auto colour = core::parse_hex_color(*bind.color)) out.colour = *colour;
    out.textSize = bind.textSize;
    out.scale = bind.scale;
    out.durationMs = bind.durationMs;
    out.asset = bind.asset;
    out.volume = bind.volume;
    // Only image binds need their asset here; a sound bind without one passes without an error.
    if (*kind == BindKind::image) {
        if (!bind.asset) return std::unexpected(std::string("image bind has no asset"));
        if (auto decoded = decode_picture(*bind.asset, ports, out); !decoded) return std::unexpected(decoded.error());
    }
    return out;
}

}  // namespace pexlor::overlay
