/*
 * Runs the cursor commands by name against a ShellFixture and checks the answer together with its
 * side effects: the stored settings, the emitted events and the calls that reached the fake
 * pointer. Profiles, dialog answers and pointer behaviour have to be set up before invoke, because
 * the command reads them while it runs. A failure can show in two ways: a resolved answer that
 * holds an "error" text, or a rejected call. Tables whose cases change state build a new fixture
 * for each case, so counts such as one applied pointer start from zero. The preset previews are
 * also decoded back to pixels and measured.
 */
#include "desktop/commands/cursor_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/common/base64.hpp"
#include "core/cursor/cursor_presets.hpp"
#include "core/picture/image_decode.hpp"
#include "core/tests/support/picture_fixtures.hpp"
#include "desktop/commands/tests/library_test_support.hpp"
#include "desktop/tests/support/fake_pointer.hpp"

namespace pexlor::desktop {
namespace cursor_commands_test {
namespace {

namespace fx = core::fixtures;
using ::testing::StartsWith;
using testing::FakePointer;
using testing::invoke;
using testing::ShellFixture;
using testing::stored_ids;
using testing::text_of;
using testing::three_profiles;
using testing::write_picked;
using Names = std::vector<std::string>;

// Turns a PNG data URL back into pixels by cutting the prefix and decoding the rest. The checks
// here don't stop the test: a failed decode gives an empty Raster, so callers assert on the size
// or on the visible box before they use it.
core::Raster picture_of(const nlohmann::json& data_url) {
    const std::string prefix = "data:image/png;base64,";
    const auto text = data_url.get<std::string>();
    EXPECT_THAT(text, StartsWith(prefix));
    const auto bytes = core::base64_decode(std::string_view(text).substr(prefix.size()));
    EXPECT_TRUE(bytes);
    auto picture = core::decode_image_512(bytes ? *bytes : std::vector<std::uint8_t>{});
    EXPECT_TRUE(picture) << (picture ? "" : picture.error());
    return picture ? *picture : core::Raster{};
}

// Positions are pixel indices, not edges, so the middle of a 96 pixel wide picture is 47.5 and
// that of a 256 pixel one is 127.5.
struct Box {
    double centre_x, centre_y;
    bool has_black = false;
};

// The middle of the box around the visible pixels, and whether any is black.
std::optional<Box> visible_box(const core::Raster& picture) {
    // Empty until the first visible pixel, whose own position then seeds both ends through
    // value_or. A start value of 0 would pin the minimum to the corner.
    std::optional<std::uint32_t> min_x, max_x, min_y, max_y;
    bool black = false;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            // Four bytes per pixel, row by row: in a picture 96 wide, x = 2 and y = 1 start at
            // byte (96 + 2) * 4 = 392. Widening y first keeps the product out of 32-bit
            // arithmetic.
            const auto* p = &picture.pixels[(std::size_t{y} * picture.width + x) * 4];
            // Must come before the black test: a fully transparent pixel with zero colour bytes
            // would otherwise count as outline.
            if (p[3] == 0) continue;
            black = black || (p[0] == 0 && p[1] == 0 && p[2] == 0);
            min_x = std::min(min_x.value_or(x), x);
            max_x = std::max(max_x.value_or(x), x);
            min_y = std::min(min_y.value_or(y), y);
            max_y = std::max(max_y.value_or(y), y);
        }
    // The four limits are set together, so one of them tells whether any pixel was visible.
    if (!min_x) return std::nullopt;
    // Dividing by 2.0 keeps the half: columns 0 to 95 give 47.5, where integer division would give
    // 47.
    return Box{(*min_x + *max_x) / 2.0, (*min_y + *max_y) / 2.0, black};
}

TEST(CursorPresets, FourOutlinedCentredPreviewsWithTheirOwnHotspots) {
    ShellFixture f({.data = three_profiles()});
    const auto outcome = invoke(f, "cursor_presets");
    ASSERT_TRUE(outcome.resolved());
    const auto& list = outcome.answer->value;
    ASSERT_TRUE(list.is_array()) << list;
    ASSERT_EQ(list.size(), 4u);

    struct Expected {
        const char* id;
        const char* name;
        double hotspot_x, hotspot_y;
    };
    // The order is part of the check, since the list is compared by index and the pointer is
    // fetched as list[3] further down. The hotspots are fractions of the picture and powers of
    // two, so comparing the doubles exactly is sound.
    const Expected expected[] = {
        {"dot", "Dot", 0.5, 0.5}, {"ring", "Ring", 0.5, 0.5}, {"crosshair", "Crosshair", 0.5, 0.5}, {"pointer", "Pointer", 0.125, 0.0625}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& item = list[i];
        const auto& e = expected[i];
        EXPECT_EQ(item["id"], e.id);
        EXPECT_EQ(item["name"], e.name);
        EXPECT_EQ(item["width"], 96);
        EXPECT_EQ(item["height"], 96);
        EXPECT_EQ(item["defaultHotspotX"], e.hotspot_x) << e.id;
        EXPECT_EQ(item["defaultHotspotY"], e.hotspot_y) << e.id;

        const auto preview = picture_of(item["dataUrl"]);
        // Stops here on a wrong size, because the 47.5 below is the middle only for 96 pixels.
        ASSERT_EQ(preview.width, 96u) << e.id;
        ASSERT_EQ(preview.height, 96u) << e.id;
        const auto box = visible_box(preview);
        ASSERT_TRUE(box) << e.id;
        // Half a pixel of slack is needed for shapes with an odd number of columns: columns 10 to
        // 84 have their middle at 47, which is as near to 47.5 as they can get.
        EXPECT_LE(std::abs(box->centre_x - 47.5), 0.5) << e.id;
        EXPECT_LE(std::abs(box->centre_y - 47.5), 0.5) << e.id;
        EXPECT_TRUE(box->has_black) << e.id << ": the outline is missing";

        const auto raw = picture_of(item["rawDataUrl"]);
        ASSERT_EQ(raw.width, 256u) << e.id;
        ASSERT_EQ(raw.height, 256u) << e.id;
        const auto raw_box = visible_box(raw);
        ASSERT_TRUE(raw_box) << e.id;
        // The black outline belongs to the preview alone, so a single pure black visible pixel in
        // the raw picture fails.
        EXPECT_FALSE(raw_box->has_black) << e.id << ": the raw picture has an outline";
    }
    // The pointer's tip sits near its hotspot: only its preview is moved to the middle.
    const auto raw_pointer = visible_box(picture_of(list[3]["rawDataUrl"]));
    ASSERT_TRUE(raw_pointer);
    // The raw picture keeps the shape off centre: its middle must lie left of column 107.5, and
    // the next check asks the same of the rows.
    EXPECT_LT(raw_pointer->centre_x, 127.5 - 20);
    EXPECT_LT(raw_pointer->centre_y, 127.5 - 20);

    // Listing the presets only reads: nothing is saved, published, sent or applied.
    EXPECT_FALSE(f.store_written());
    EXPECT_TRUE(f.app->emitted.empty());
    EXPECT_TRUE(f.sent().empty());
    EXPECT_TRUE(f.pointer->applied.empty()) << "the pointer is left alone";
}

TEST(CursorPresetToProfile, MakesTheDesignWithoutActivatingIt) {
    struct Case {
        const char* preset;
        const char* name;
        double hotspot_x, hotspot_y;
    };
    // The odd spacing and capitals are deliberate: the preset text is trimmed and compared without
    // regard to case, so "\tDOT\n" finds the dot.
    const Case cases[] = {
        {" Ring ", "Cursor - Ring", 0.5, 0.5},
        {"pointer", "Cursor - Pointer", 0.125, 0.0625},
        {"\tDOT\n", "Cursor - Dot", 0.5, 0.5},
    };
    for (const auto& c : cases) {
        auto data = three_profiles("b");
        // The hotspot differs from that of every preset, so it shows whether it was replaced.
        // Opacity and size are set to show that they survive.
        data.settings.cursor.hotspotX = 0.9;
        data.settings.cursor.opacity = 0.7;
        data.settings.cursor.size = 100;
        ShellFixture f({.data = std::move(data)});
        const auto outcome = invoke(f, "cursor_preset_to_profile", nlohmann::json{{"preset", c.preset}}.dump());
        ASSERT_TRUE(outcome.resolved()) << c.preset;
        const auto& answer = outcome.answer->value;
        ASSERT_FALSE(answer.contains("error")) << answer;
        EXPECT_EQ(answer["name"], c.name);
        EXPECT_EQ(answer["width"], 64);
        EXPECT_EQ(answer["height"], 64);
        // Both a missing "animation" and a null one pass as a still picture.
        EXPECT_FALSE(answer.contains("animation") && answer["animation"].is_object()) << c.preset;
        EXPECT_EQ(answer["favorite"], false);
        EXPECT_EQ(answer["createdAt"], answer["updatedAt"]);
        // The plain rendering, not an outlined pointer build.
        const auto rendered = core::render_cursor_preset(c.preset, 64);
        // The renderer gets the same untidied text as the command, so it has to accept " Ring " as
        // well.
        ASSERT_TRUE(rendered);
        EXPECT_EQ(answer["pixels"], core::base64_encode(rendered->frames.front().pixels)) << c.preset;

        // Three profiles plus the new one, which is added at the end.
        EXPECT_EQ(stored_ids(f).size(), 4u);
        EXPECT_EQ(stored_ids(f).back(), answer["id"]);
        const auto settings = f.store_file()["settings"];
        // Only the cursor points at the new profile; the active profile stays the one chosen
        // before.
        EXPECT_EQ(settings["activeProfileId"], "b");
        const auto& cursor = settings["cursor"];
        EXPECT_EQ(cursor["source"], "profile");
        EXPECT_EQ(cursor["profileId"], answer["id"]);
        EXPECT_EQ(cursor["enabled"], true);
        EXPECT_EQ(cursor["hotspotX"], c.hotspot_x) << c.preset;
        EXPECT_EQ(cursor["hotspotY"], c.hotspot_y) << c.preset;
        EXPECT_EQ(cursor["opacity"], 0.7);
        EXPECT_EQ(cursor["size"], 100.0);

        EXPECT_EQ(f.pointer->applied.size(), 1u) << "the new design is applied";
        EXPECT_EQ(f.app->event_names(), Names{"state:changed"});
        EXPECT_THAT(f.sent(), ::testing::Not(::testing::Contains("SetFrames"))) << c.preset << ": the crosshair was re-synced";
    }
}

TEST(CursorPresetToProfile, AnUnknownOrMissingPresetChangesNothing) {
    ShellFixture f({.data = three_profiles()});
    const auto unknown = invoke(f, "cursor_preset_to_profile", R"({"preset": " Arrow "})");
    ASSERT_TRUE(unknown.resolved());
    // The message repeats the preset after trimming and lowercasing, so " Arrow " comes back as
    // "arrow". An unknown name is an answer, whereas a missing or non-text preset rejects the
    // call.
    EXPECT_EQ(unknown.answer->value, (nlohmann::json{{"error", "Unknown cursor preset: arrow"}}));
    for (const char* arguments : {"{}", R"({"preset": 3})", R"({"preset": null})"})
        EXPECT_TRUE(invoke(f, "cursor_preset_to_profile", arguments).rejected()) << arguments;
    // The fixture is shared by all four calls above, so these checks cover each of them.
    EXPECT_FALSE(f.store_written());
    EXPECT_TRUE(f.app->emitted.empty());
    EXPECT_TRUE(f.pointer->applied.empty()) << "the pointer is left alone";
}

// Through the Shell's own pointer sync: the design is built and handed to the pointer.
TEST(CursorPresetToProfile, ThePointerIsBuiltFromTheNewProfileOrItsFailureHandled) {
    for (const bool fails : {false, true}) {
        auto pointer = std::make_shared<FakePointer>();
        // Makes the fake refuse the pointer, while creating the profile still succeeds.
        if (fails) pointer->apply_error = "access denied";
        ShellFixture f({.data = three_profiles(), .pointer = pointer});
        const auto outcome = invoke(f, "cursor_preset_to_profile", R"({"preset": "ring"})");
        ASSERT_TRUE(outcome.resolved());
        EXPECT_EQ(outcome.answer->value["name"], "Cursor - Ring") << "the profile is answered either way";
        ASSERT_EQ(pointer->applied.size(), 1u);
        // A still design is built at renderSize, not at animatedRenderSize.
        EXPECT_EQ(pointer->applied[0].width, pointer->metrics.renderSize);
        const auto cursor = f.settings().cursor;
        EXPECT_EQ(cursor.profileId, outcome.answer->value["id"]);
        // A refused pointer switches the cursor setting off but leaves the new profile selected.
        // The error is kept in the shell and one notice is sent.
        EXPECT_EQ(cursor.enabled, !fails);
        EXPECT_EQ(f.shell->cursor_error.lock()->has_value(), fails);
        EXPECT_EQ(f.app->count("notice"), fails ? 1u : 0u);
        // The last published state must already carry the corrected switch, or listeners would
        // show the pointer as on after a failure.
        EXPECT_EQ(f.app->last("state:changed").payload["settings"]["cursor"]["enabled"], !fails);
    }
}

TEST(CursorImportImage, APickedPictureBecomesTheDesign) {
    const auto png = text_of(fx::png_file(3, 2, 4, fx::pattern(3, 2, 4)));
    // Wider than the 512 limit: both sides are halved, so 1024 by 100 is stored as 512 by 50.
    const auto wide = text_of(fx::png_file(1024, 100, 4, fx::pattern(1024, 100, 4)));
    fx::GifRecipe two_frames{.width = 4, .height = 3, .global_palette = std::vector<fx::Rgb>{{0, 0, 0}, {255, 0, 0}},
                             .frames = {fx::solid_frame(0, 0, 4, 3, 1), fx::solid_frame(1, 1, 2, 1, 0)}};
    two_frames.frames[0].delay_cs = 5;
    two_frames.frames[1].delay_cs = 7;
    const auto gif = text_of(fx::gif_file(two_frames));
    struct Case {
        const char* file_name;
        std::string bytes;
        const char* name;
        std::uint32_t width, height;
        std::size_t frames;  // 0: a still picture
    };
    // The name is the file name without its last extension, so "wide.v2.bmp" gives "wide.v2", and
    // ".png" stays whole because nothing stands before its dot. The bytes in "wide.v2.bmp" are a
    // PNG, so the content decides the format, not the extension.
    const Case cases[] = {
        {"cross.png", png, "cross", 3, 2, 0},
        {".png", png, ".png", 3, 2, 0},
        {"wide.v2.bmp", wide, "wide.v2", 512, 50, 0},
        {"spin.gif", gif, "spin", 4, 3, 2},
    };
    for (const auto& c : cases) {
        auto data = three_profiles("a");
        // Off-centre on purpose: an import puts the hotspot back to the middle, checked as 0.5
        // below.
        data.settings.cursor.hotspotX = 0.1;
        data.settings.cursor.hotspotY = 0.2;
        ShellFixture f({.data = std::move(data)});
        f.services->dialogs.answers.push_back(write_picked(f, c.file_name, c.bytes));
        const auto outcome = invoke(f, "cursor_import_image");
        ASSERT_TRUE(outcome.resolved()) << c.file_name;
        const auto& answer = outcome.answer->value;
        ASSERT_FALSE(answer.contains("error")) << c.file_name << " " << answer;
        EXPECT_EQ(answer["name"], c.name);
        EXPECT_EQ(answer["width"], c.width) << c.file_name;
        EXPECT_EQ(answer["height"], c.height) << c.file_name;
        if (c.frames == 0)
            EXPECT_FALSE(answer.contains("animation") && answer["animation"].is_object()) << c.file_name;
        else
            EXPECT_EQ(answer["animation"]["frames"].size(), c.frames) << c.file_name;

        EXPECT_EQ(stored_ids(f).back(), answer["id"]);
        const auto settings = f.store_file()["settings"];
        EXPECT_EQ(settings["activeProfileId"], "a");
        EXPECT_EQ(settings["cursor"]["source"], "profile");
        EXPECT_EQ(settings["cursor"]["profileId"], answer["id"]);
        EXPECT_EQ(settings["cursor"]["enabled"], true);
        EXPECT_EQ(settings["cursor"]["hotspotX"], 0.5);
        EXPECT_EQ(settings["cursor"]["hotspotY"], 0.5);
        EXPECT_EQ(f.pointer->applied.size(), 1u) << "the new design is applied";
        EXPECT_EQ(f.app->event_names(), Names{"state:changed"});
        EXPECT_THAT(f.sent(), ::testing::Not(::testing::Contains("SetFrames"))) << c.file_name;
    }
}

TEST(CursorImportImage, CancelAndUnreadableFilesChangeNothing) {
    struct Case {
        const char* label;
        std::optional<std::string> file_name;  // none: the dialog is cancelled
        std::string bytes;
        // A matcher rather than a text, because the end of the message for a missing file comes
        // from the system and varies.
        std::optional<::testing::Matcher<std::string>> error;  // none: the answer is null
    };
    // "GIF89" is one byte short of the six-byte GIF signature, yet it gets the GIF message and not
    // the one for unknown formats. "notes.png" fails despite its extension, since its content is
    // no picture.
    const Case cases[] = {
        {"cancelled", std::nullopt, "", std::nullopt},
        {"not a picture", "notes.png", "just words",
         ::testing::Eq("Could not read the image: the format is not PNG, JPEG, WebP or BMP.")},
        {"a five-byte GIF", "five.gif", "GIF89",
         ::testing::Eq("Could not read the image: GIF files are read as animations, not as pictures.")},
        {"gone", "", "", StartsWith("Could not read file: ")},  // then the system's text
    };
    for (const auto& c : cases) {
        ShellFixture f({.data = three_profiles()});
        if (c.file_name) {
            // An empty file name stands for a path that was never written, so the dialog returns a
            // file that can't be opened.
            const auto path = c.file_name->empty() ? f.folder.path() / "gone.png" : write_picked(f, *c.file_name, c.bytes);
            f.services->dialogs.answers.push_back(path);
        }
        const auto outcome = invoke(f, "cursor_import_image");
        ASSERT_TRUE(outcome.resolved()) << c.label;
        const auto& answer = outcome.answer->value;
        if (c.error) {
            // The error must be the only member, so no half-made profile comes along with it.
            ASSERT_EQ(answer.size(), 1u) << c.label << " " << answer;
            EXPECT_THAT(answer["error"].get<std::string>(), *c.error) << c.label;
        } else {
            EXPECT_TRUE(answer.is_null()) << c.label;
        }
        ASSERT_EQ(f.services->dialogs.shown.size(), 1u);
        const auto& shown = f.services->dialogs.shown[0];
        EXPECT_EQ(shown.kind, "open");
        EXPECT_EQ(shown.title, "Import a cursor image");
        EXPECT_EQ(shown.filters, (std::vector<FileFilter>{{"Images", {"png", "jpg", "jpeg", "bmp", "webp", "gif"}}}));
        EXPECT_FALSE(f.store_written()) << c.label;
        EXPECT_TRUE(f.app->emitted.empty()) << c.label;
        EXPECT_TRUE(f.pointer->applied.empty()) << c.label;
    }
}

TEST(CursorMetrics, AnswersWhatThePointerServiceReads) {
    auto pointer = std::make_shared<FakePointer>();
    // Five different numbers, so a field answered under another's name fails the comparison.
    pointer->metrics = {.baseSize = 48, .dpi = 144, .windowsSize = 72, .renderSize = 192, .animatedRenderSize = 96};
    ShellFixture f({.data = three_profiles(), .pointer = pointer});
    const auto outcome = invoke(f, "cursor_metrics");
    ASSERT_TRUE(outcome.resolved());
    EXPECT_EQ(outcome.answer->value,
              (nlohmann::json{{"baseSize", 48}, {"dpi", 144}, {"windowsSize", 72}, {"renderSize", 192}, {"animatedRenderSize", 96}}));
    EXPECT_FALSE(f.store_written());
    EXPECT_TRUE(f.app->emitted.empty());
}

TEST(CursorRestore, TurnsThePointerOffAndAlwaysPublishes) {
    struct Case {
        const char* label;
        bool enabled;   // before
        bool replaced;  // a custom pointer is in place
        std::optional<std::string> restore_error;
        nlohmann::json answer;
    };
    // The first case starts switched off with no custom pointer in place; the other two differ
    // only in whether the restore succeeds.
    const Case cases[] = {
        {"never applied", false, false, std::nullopt, {{"restored", false}}},
        {"in place", true, true, std::nullopt, {{"restored", true}}},
        {"restore fails", true, true, "could not reload the Windows cursor scheme", {{"error", "could not reload the Windows cursor scheme"}}},
    };
    for (const auto& c : cases) {
        auto pointer = std::make_shared<FakePointer>();
        pointer->active = c.replaced;
        pointer->restore_error = c.restore_error;
        auto data = three_profiles();
        data.settings.cursor.enabled = c.enabled;
        data.settings.cursor.source = "profile";
        data.settings.cursor.profileId = "c";
        ShellFixture f({.data = std::move(data), .pointer = pointer});
        *f.shell->cursor_signature.lock() = 7;

        const auto outcome = invoke(f, "cursor_restore");
        ASSERT_TRUE(outcome.resolved()) << c.label;
        EXPECT_EQ(outcome.answer->value, c.answer) << c.label;
        // The restore is asked for even when no custom pointer is in place.
        EXPECT_EQ(pointer->restores, 1) << c.label;
        // Holds after a failed restore too: the setting goes off whatever the pointer service
        // reports.
        EXPECT_FALSE(f.settings().cursor.enabled) << c.label;
        // The design stays chosen, so switching on again brings it back.
        EXPECT_EQ(f.settings().cursor.profileId, "c") << c.label;
        // The store is written only if the switch really changed. In the first case it was already
        // off, so nothing is saved, though the state is still published.
        EXPECT_EQ(f.store_written(), c.enabled) << c.label;
        if (c.enabled) {
            EXPECT_EQ(f.store_file()["settings"]["cursor"]["enabled"], false) << c.label;
        }
        // The signature planted before the call must be gone in every case, including the failed
        // restore.
        EXPECT_FALSE(f.shell->cursor_signature.lock()->has_value()) << c.label;
        EXPECT_EQ(f.app->event_names(), Names{"state:changed"}) << c.label;
        // The published state carries the same text as the answer's error, or an explicit null
        // when the restore worked.
        EXPECT_EQ(f.app->last("state:changed").payload["cursorError"],
                  c.restore_error ? nlohmann::json(*c.restore_error) : nlohmann::json(nullptr))
            << c.label;
    }
}

}  // namespace
}  // namespace cursor_commands_test
}  // namespace pexlor::desktop
