/*
 * Draws small pictures, composes each under a table of looks through the overlay's own code, and
 * writes the results as JSON. A case runs from picture and look to a profile and appearance, then
 * to a prepared frame and a composed window; the window is mapped back onto the prepared grid and
 * checked pixel by pixel. Comparing the two also tells whether the window cuts off art. The
 * from_json functions undo the to_json ones, so a saved case can be composed again. Broken cases
 * throw, which stops the whole fixture.
 */
#include "tools/composition_fixtures/composition_fixtures.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <variant>
#include <vector>

#include "core/common/base64.hpp"
#include "core/raster/color.hpp"
#include "core/raster/raster.hpp"
#include "core/raster/shapes.hpp"
#include "core/store/records.hpp"
#include "core/store/settings.hpp"
#include "desktop/shell/shell_payloads.hpp"
#include "overlay/crosshair/crosshair_composition.hpp"

namespace pexlor::tools {
namespace {

// Where the window shows each column (or row) of the prepared picture: at
// scale 1 each once, except that an anchor half-way through a pixel puts the
// window's anchor on the edge between two copies of that pixel.
struct AxisReading {
    // Not limited to the window: an index may be negative or past its end, and window_pixel then
    // answers null.
    std::vector<std::int64_t> shown_at;     // prepared index -> window index
    std::vector<std::int64_t> source_of;    // window index -> prepared index, -1 for none
};

// Places each pixel's centre by its distance from the anchor. With size 12 and both anchors 6,
// pixel 0 has centre 0.5 and shows at 0. With size 13, anchor 6.5 and window anchor 7, pixel 5 has
// centre 6 and shows at 5, pixel 6 has centre 7 and shows at 6 and 7, and pixel 7 has centre 8 and
// shows at 8, so 13 pixels fill 14.
AxisReading read_axis(std::uint64_t size, double anchor, double window_anchor, std::uint32_t window_size) {
    AxisReading reading{{}, std::vector<std::int64_t>(window_size, -1)};
    const auto show = [&](std::int64_t at, std::uint64_t index) {
        if (at >= 0 && at < window_size) reading.source_of[static_cast<std::size_t>(at)] = static_cast<std::int64_t>(index);
    };
    for (std::uint64_t i = 0; i < size; ++i) {
        const double centre = window_anchor + (static_cast<double>(i) + 0.5 - anchor);
        const double whole = std::floor(centre);
        std::int64_t at;
        // Halves are exact in a double, so these comparisons need no tolerance.
        if (centre - whole == 0.5) {
            at = static_cast<std::int64_t>(whole);
        } else if (centre == whole) {
            // Up to the anchor a pixel takes the place before its centre, after it the place
            // behind, which leaves one extra place for the second copy of the middle pixel.
            at = static_cast<std::int64_t>(centre <= window_anchor ? centre - 1 : centre);
            if (centre == window_anchor) show(at + 1, i);
        } else {
            throw std::runtime_error("the window is not on the picture's pixel grid");
        }
        // Only the first copy of a doubled pixel is recorded here; source_of knows both.
        reading.shown_at.push_back(at);
        show(at, i);
    }
    return reading;
}

// The pointer reaches into the window's own bytes, so it must not outlive the window.
const std::uint8_t* window_pixel(const overlay::CrosshairPicture& window, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= window.width || y >= window.height) return nullptr;
    return &window.rgba[(static_cast<std::size_t>(y) * window.width + static_cast<std::size_t>(x)) * 4];
}

core::Settings settings_of(const CompositionLook& look) {
    core::Settings settings;
    settings.overlayVisible = true;
    // Scale and opacity are fixed, not part of the look: read_axis throws if window pixels do not
    // match prepared ones in size.
    settings.scale = 100;
    settings.opacity = 1;
    settings.thickness = look.thickness;
    settings.colorMask = look.colorMask;
    settings.outline = look.outline;
    settings.outlineColor = look.outlineColor;
    settings.gap = look.gap;
    return settings;
}

struct ReadBack {
    std::uint64_t width = 0, height = 0;
    overlay::Anchor anchor;
    std::vector<std::uint8_t> prepared;  // the frame as the look prepared it, before placement
    std::vector<std::uint8_t> shown;     // what the window shows of it, on the same grid
};

// Composes frame 0 and brings the window's pixels back to the prepared grid. Throws
// invalid_argument when the picture cannot be loaded or shown, and runtime_error when the window
// does not fit the grid.
ReadBack read_back(const CompositionPicture& picture, const CompositionLook& look) {
    core::Profile profile;
    profile.width = picture.width;
    profile.height = picture.height;
    profile.pixels = picture.pixels;
    if (!picture.animation.empty()) {
        profile.animation.emplace();
        for (const std::string& frame : picture.animation) profile.animation->frames.push_back({frame, 100});
    }
    auto frames = overlay::CrosshairFrames::from_profile(profile);
    if (!frames) throw std::invalid_argument(picture.name + ": " + frames.error());
    const auto appearance = desktop::appearance_from(settings_of(look));
    const overlay::PreparedFrame prepared = overlay::prepare_frame(*frames, 0, appearance);
    // Uses the same frame and appearance as the prepared frame above, since the two are compared
    // pixel by pixel.
    auto composition = overlay::compose_crosshair({*frames, 0, appearance, overlay::RingSettings{}, {1920, 1080}});
    // Points into composition, which must therefore live until the checks are done.
    const auto* window = std::get_if<overlay::CrosshairPicture>(&composition);
    if (!window) throw std::invalid_argument(picture.name + ": the overlay shows no picture");

    const AxisReading columns = read_axis(prepared.width, prepared.anchor.x, window->anchor_x, window->width);
    const AxisReading rows = read_axis(prepared.height, prepared.anchor.y, window->anchor_y, window->height);
    // The shown pixels start as zero, so those outside the window stay transparent.
    ReadBack back{prepared.width, prepared.height, prepared.anchor, prepared.rgba(),
                  std::vector<std::uint8_t>(prepared.width * prepared.height * 4, 0)};
    for (std::uint64_t y = 0; y < prepared.height; ++y)
        for (std::uint64_t x = 0; x < prepared.width; ++x)
            if (const auto* shown = window_pixel(*window, columns.shown_at[x], rows.shown_at[y]))
                std::memcpy(&back.shown[(y * prepared.width + x) * 4], shown, 4);
    // Read back this way, the window must hold nothing else: every pixel is
    // the prepared one it shows, or transparent zero.
    for (std::uint32_t wy = 0; wy < window->height; ++wy)
        for (std::uint32_t wx = 0; wx < window->width; ++wx) {
            // Both copies of a doubled line lead to the same source pixel, so this also proves the
            // second copy equal to the first. A window pixel with no source must be zero.
            const std::int64_t sx = columns.source_of[wx], sy = rows.source_of[wy];
            const std::uint8_t zero[4] = {0, 0, 0, 0};
            const std::uint8_t* expected =
                sx < 0 || sy < 0 ? zero
                                 : &back.shown[(static_cast<std::size_t>(sy) * prepared.width + static_cast<std::size_t>(sx)) * 4];
            if (std::memcmp(window_pixel(*window, wx, wy), expected, 4) != 0)
                throw std::runtime_error(picture.name + ": the window is not the picture's grid at (" +
                                         std::to_string(wx) + ", " + std::to_string(wy) + ")");
        }
    return back;
}

}  // namespace

// The size, anchor and pixels come from the look as given; only the cropped flag comes from the
// look without its gap. A gap could make shown pixels differ from prepared ones though the window
// has room for them, and they would then count as cropped.
ComposedCrosshair compose_before_scaling(const CompositionPicture& picture, const CompositionLook& look) {
    const ReadBack back = read_back(picture, look);
    // Without the gap, at scale 1 and full opacity, a window that shows all
    // of the art shows every pixel of it as prepared.
    CompositionLook uncut = look;
    uncut.gap = 0;
    const ReadBack whole = look.gap == 0 ? back : read_back(picture, uncut);
    bool cropped = false;
    // Fully transparent pixels are skipped, since losing them loses no art. A visible one outside
    // the window reads back as zero and so differs.
    for (std::size_t at = 0; at < whole.prepared.size(); at += 4)
        cropped |= whole.prepared[at + 3] != 0 && std::memcmp(&whole.prepared[at], &whole.shown[at], 4) != 0;
    return {back.width, back.height, back.anchor.x, back.anchor.y, core::base64_encode(back.shown), cropped};
}

nlohmann::json picture_to_json(const CompositionPicture& picture) {
    // A still picture keeps an explicit null, because picture_from_json reads the key with at(),
    // which throws if it is absent.
    nlohmann::json animation = nullptr;
    if (!picture.animation.empty()) {
        animation = {{"frames", nlohmann::json::array()}};
        for (const std::string& frame : picture.animation) animation["frames"].push_back({{"pixels", frame}, {"delay", 100}});
    }
    return {{"name", picture.name},
            {"width", picture.width},
            {"height", picture.height},
            {"pixels", picture.pixels},
            {"animation", std::move(animation)}};
}

CompositionPicture picture_from_json(const nlohmann::json& entry) {
    CompositionPicture picture{entry.at("name").get<std::string>(), entry.at("width").get<std::uint32_t>(),
                               entry.at("height").get<std::uint32_t>(), entry.at("pixels").get<std::string>(), {}};
    // The delays are not kept; read_back gives each frame the same 100 that picture_to_json
    // writes.
    if (const auto& animation = entry.at("animation"); !animation.is_null())
        for (const auto& frame : animation.at("frames")) picture.animation.push_back(frame.at("pixels").get<std::string>());
    return picture;
}

nlohmann::json look_to_json(const CompositionLook& look) {
    return {{"thickness", look.thickness},
            {"colorMask", look.colorMask ? nlohmann::json(*look.colorMask) : nlohmann::json(nullptr)},
            {"outline", look.outline},
            {"outlineColor", look.outlineColor},
            {"gap", look.gap}};
}

// Ignores other keys, so it can read a whole composition entry, where look and result lie side by
// side.
CompositionLook look_from_json(const nlohmann::json& entry) {
    CompositionLook look;
    look.thickness = entry.at("thickness").get<double>();
    if (const auto& mask = entry.at("colorMask"); !mask.is_null()) look.colorMask = mask.get<std::string>();
    look.outline = entry.at("outline").get<bool>();
    look.outlineColor = entry.at("outlineColor").get<std::string>();
    look.gap = entry.at("gap").get<double>();
    return look;
}

nlohmann::json composed_to_json(const ComposedCrosshair& composed) {
    return {{"width", composed.width},
            {"height", composed.height},
            {"aim", {{"x", composed.aim_x}, {"y", composed.aim_y}}},
            {"pixels", composed.pixels},
            {"cropped", composed.cropped}};
}

ComposedCrosshair composed_from_json(const nlohmann::json& entry) {
    // Filled by position, so the order must follow the fields of ComposedCrosshair.
    return {entry.at("width").get<std::uint64_t>(), entry.at("height").get<std::uint64_t>(),
            entry.at("aim").at("x").get<double>(), entry.at("aim").at("y").get<double>(),
            entry.at("pixels").get<std::string>(), entry.at("cropped").get<bool>()};
}

namespace {

struct DrawnShape {
    const char* shape;
    core::ShapeParams params;
    const char* colour;
};

// Draws the shapes in list order on one raster, then shifts the finished raster as a whole. An
// impossible size or unreadable colour throws.
CompositionPicture draw_picture(const char* name, std::uint32_t width, std::uint32_t height,
                                std::initializer_list<DrawnShape> shapes, double shift_x = 0, double shift_y = 0) {
    auto raster = core::create_raster(width, height);
    if (!raster) throw std::invalid_argument(raster.error());
    for (const DrawnShape& drawn : shapes) {
        const auto colour = core::parse_hex_color(drawn.colour);
        if (!colour) throw std::invalid_argument(std::string("not a colour: ") + drawn.colour);
        core::draw_shape(*raster, drawn.shape, *colour, drawn.params);
    }
    if (shift_x != 0 || shift_y != 0) *raster = core::shift_raster(*raster, shift_x, shift_y);
    return {name, width, height, core::raster_to_base64(*raster), {}};
}

// An animation of the pictures, all of one size, shown from the first.
CompositionPicture animate(const char* name, std::initializer_list<CompositionPicture> frames) {
    // The list needs at least one frame. Copying the first also sets the still pixels to frame 0,
    // as CompositionPicture requires.
    CompositionPicture animation = *frames.begin();
    animation.name = name;
    for (const CompositionPicture& frame : frames) {
        // One width and height serve the whole animation, so a frame of another size could not be
        // described.
        if (frame.width != animation.width || frame.height != animation.height)
            throw std::invalid_argument(std::string(name) + ": frames of different sizes");
        animation.animation.push_back(frame.pixels);
    }
    return animation;
}

}  // namespace

nlohmann::json composition_fixtures_json() {
    // Two-pixel arms, so the anchor falls on a pixel edge; a dot; a hole in the
    // middle, so the anchor is the hole's; arms of one side only, off the
    // middle of a picture wider than high; soft translucent strokes; an
    // animation, which a colour mask leaves in its own colours.
    const CompositionPicture pictures[] = {
        draw_picture("cross", 12, 12, {{"cross", {5, 2, 0}, "#ffffffff"}}),
        draw_picture("dot", 12, 12, {{"dot", {2, 1, 0}, "#ff3030ff"}}),
        draw_picture("hole", 16, 16, {{"cross", {6, 1, 2}, "#40ff40ff"}}),
        draw_picture("lopsided", 14, 11, {{"tcross", {4, 2, 1}, "#ffffffff"}, {"dot", {1, 1, 0}, "#2080ffff"}}, 2, 1),
        draw_picture("soft", 13, 13, {{"cross", {5, 2.5, 0}, "#ff8000a0"}, {"circle", {4, 1.5, 0}, "#ffffff60"}}),
        animate("animated", {draw_picture("", 12, 12, {{"cross", {5, 2, 0}, "#ff8000ff"}}),
                             draw_picture("", 12, 12, {{"dot", {3, 1, 0}, "#40ff40ff"}})}),
    };
    // Designated initialisers must keep the order of the struct's fields. Six pictures under these
    // ten looks give 60 compositions, so one more look adds six entries.
    const CompositionLook looks[] = {
        {},
        {.thickness = 1},
        {.thickness = 3},
        {.colorMask = "#30c0ff"},
        {.outline = true, .outlineColor = "#ff2080"},
        {.gap = 2},
        {.gap = 5},
        {.thickness = 1.5, .gap = 2.5},
        {.thickness = 1, .colorMask = "#ffe000", .outline = true, .outlineColor = "#00ff00", .gap = 2},
        {.thickness = 3, .outline = true, .outlineColor = "#2040ff", .gap = 5},
    };
    nlohmann::json out{{"pictures", nlohmann::json::array()}, {"compositions", nlohmann::json::array()}};
    for (const auto& picture : pictures) {
        out["pictures"].push_back(picture_to_json(picture));
        for (const auto& look : looks) {
            auto entry = look_to_json(look);
            entry["picture"] = picture.name;
            // Merges the result into the look's object. update() overwrites equal keys, so look,
            // picture and result must go on using different names.
            entry.update(composed_to_json(compose_before_scaling(picture, look)));
            out["compositions"].push_back(std::move(entry));
        }
    }
    return out;
}

// nlohmann::json keeps object keys sorted, so equal cases give equal text and the file can be
// compared as a whole.
std::string composition_fixtures_text() { return composition_fixtures_json().dump(2) + "\n"; }

}  // namespace pexlor::tools
