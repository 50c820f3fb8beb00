// Stored binds turned into overlay binds: kinds, colours, asset files.
#include "overlay/binds/bind_prepare.hpp"

#include <gtest/gtest.h>

#include "core/gif/gif_decode.hpp"
#include "core/picture/image_decode.hpp"
#include "core/store/assets.hpp"
#include "core/store/platform_files.hpp"
#include "core/tests/store_test_support.hpp"
#include "core/tests/support/picture_fixtures.hpp"

namespace pexlor::overlay {
namespace bind_prepare_test {
namespace {

namespace fx = core::fixtures;

// Gives each test its own scratch folder as the application data root, so asset names resolve to
// files the test wrote itself. A test puts bytes under a name, builds a bind that refers to it and
// hands both the bind and the ports to prepare_bind.
class PrepareBind : public ::testing::Test {
protected:
    void SetUp() override {
        fixed.appdata = scratch.text();
        ports = fixed.ports();
        // The path for the one-letter name ends in a separator and that letter, so dropping two
        // characters leaves the asset folder. It has to exist before put writes into it.
        std::string folder = *core::asset_path("x", ports);
        folder.resize(folder.size() - 2);  // without its separator and "x"
        ASSERT_TRUE(core::platform::create_folders(folder));
    }
    // The name must be one asset_path accepts, since its result is dereferenced unchecked. A
    // failed ASSERT here leaves only this helper: the test is marked failed but runs on.
    void put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(core::platform::replace_file(*core::asset_path(name, ports),
                                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }
    // Everything but kind and asset stays as default_bind sets it, so a failure points to one of
    // those two.
    static core::Bind image(std::string asset) {
        core::Bind bind = core::default_bind();
        bind.kind = "image";
        bind.asset = std::move(asset);
        return bind;
    }

    // Members are destroyed in reverse order, so the folder outlives the ports that point into it.
    core::testing::ScratchFolder scratch;
    core::testing::FixedPorts fixed;
    core::StorePorts ports;
};

TEST_F(PrepareBind, ErrorTexts) {
    put("junk.png", {1, 2, 3, 4, 5, 6, 7, 8});
    // A full six-byte GIF signature with two bytes after it: enough to be taken for a GIF, too
    // short for the seven-byte screen descriptor that must follow.
    put("broken.gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0});
    // The same bytes as the stored files, decoded directly below to get the expected text. Decoder
    // errors must therefore come through unchanged, without the "could not read asset" prefix.
    const std::vector<std::uint8_t> junk{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::uint8_t> broken{'G', 'I', 'F', '8', '9', 'a', 0, 0};
    core::Bind capital = core::default_bind();
    capital.kind = "Text";
    core::Bind no_asset = core::default_bind();
    no_asset.kind = "image";

    struct Case {
        const char* name;
        core::Bind bind;
        std::string error;
    };
    // An asset set to an empty string goes through the name check and fails there, while a bind
    // with no asset at all gets its own message.
    const Case cases[] = {
        {"capital kind", capital, "unknown bind kind: Text"},
        {"no asset", no_asset, "image bind has no asset"},
        {"parent folder", image("..\\x"), "could not read asset ..\\x: invalid asset name"},
        {"drive", image("C:\\x"), "could not read asset C:\\x: invalid asset name"},
        {"folder part", image("a/b"), "could not read asset a/b: invalid asset name"},
        {"empty name", image(""), "could not read asset : invalid asset name"},
        {"not a picture", image("junk.png"), core::decode_image_512(junk).error()},
        {"broken gif", image("broken.gif"), core::decode_gif(broken).error()},
    };
    for (const auto& c : cases) {
        const auto prepared = prepare_bind(c.bind, ports);
        ASSERT_FALSE(prepared.has_value()) << c.name;
        EXPECT_EQ(prepared.error(), c.error) << c.name;
    }

    // What follows the prefix is left open, so the test asks only that the prefix is there and
    // that some reason comes after it.
    const auto missing = prepare_bind(image("missing.png"), ports);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("could not read asset missing.png: ")) << missing.error();
    EXPECT_GT(missing.error().size(), std::string("could not read asset missing.png: ").size());
}

TEST_F(PrepareBind, ColourFallsBackToOpaqueWhite) {
    struct Case {
        std::optional<std::string> color;
        RgbaColor expected;
    };
    // Text is read as red, green, blue, alpha, but the packed value holds alpha in the top byte
    // and red in the lowest: "#ff000080" becomes 0x800000FF. Three digits are doubled and made
    // opaque, so "#0f0" gives 0xFF00FF00. Five digits are no valid form and give white, as a
    // missing colour does.
    for (const auto& c : {Case{std::nullopt, 0xFFFFFFFF}, Case{"#12345", 0xFFFFFFFF}, Case{"#ff000080", 0x800000FF},
                          Case{"#0f0", 0xFF00FF00}}) {
        core::Bind bind = core::default_bind();
        bind.color = c.color;
        const auto prepared = prepare_bind(bind, ports);
        ASSERT_TRUE(prepared.has_value());
        EXPECT_EQ(prepared->colour, c.expected) << c.color.value_or("<none>");
    }
}

TEST_F(PrepareBind, CopiesTheFieldsAndKeepsTextAndSoundWithoutFrames) {
    core::Bind bind = core::default_bind();
    bind.id = "b7";
    bind.hotkey = "Ctrl+F2";
    bind.kind = "sound";
    bind.text = "hello";
    bind.textSize = 33;
    // No such file is put in the folder, so an attempt to load it would show up as an error.
    bind.asset = "ding.mp3";  // never read for a sound
    bind.scale = 1.5;
    bind.volume = 0.25;
    bind.durationMs = 900;
    bind.width = 40;
    bind.height = 50;
    const auto prepared = prepare_bind(bind, ports);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    EXPECT_EQ(prepared->id, "b7");
    EXPECT_EQ(prepared->hotkey, "Ctrl+F2");
    EXPECT_EQ(prepared->kind, BindKind::sound);
    EXPECT_EQ(prepared->text, "hello");
    EXPECT_EQ(prepared->textSize, 33);
    EXPECT_EQ(prepared->asset, "ding.mp3");
    // 1.5 and 0.25 are exact in binary, so plain equality is enough here.
    EXPECT_EQ(prepared->scale, 1.5);
    EXPECT_EQ(prepared->volume, 0.25);
    EXPECT_EQ(prepared->durationMs, 900);
    EXPECT_TRUE(prepared->frames.empty());
    // The stored 40 by 50 is not carried over: the prepared size is that of the decoded frames,
    // and a sound has none.
    EXPECT_EQ(prepared->width, 0u);
    EXPECT_EQ(prepared->height, 0u);
}

TEST_F(PrepareBind, ALargePictureIsScaledToFit512) {
    put("wide.png", fx::png_file(600, 300, 4, fx::pattern(600, 300, 4)));
    const auto prepared = prepare_bind(image("wide.png"), ports);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    EXPECT_EQ(prepared->kind, BindKind::image);
    // The longer side sets the factor: 600 becomes 512, and 300 * 512 / 600 = 256 keeps the
    // proportions.
    EXPECT_EQ(prepared->width, 512u);
    EXPECT_EQ(prepared->height, 256u);
    ASSERT_EQ(prepared->frames.size(), 1u);
    // A still picture is a single frame with delay 0.
    EXPECT_EQ(prepared->frames[0].delay_ms, 0u);
    EXPECT_EQ(prepared->frames[0].pixels.size(), 512u * 256 * 4);
}

// The content decides how a file is decoded, not its extension.
TEST_F(PrepareBind, GifBytesUnderAPngNameAnimate) {
    // Palette entry 0 is red and entry 1 blue; the two frames below fill the whole 3 by 2 canvas
    // with one entry each.
    fx::GifRecipe recipe{3, 2, std::vector<fx::Rgb>{{255, 0, 0}, {0, 0, 255}}, {}};
    recipe.frames.push_back(fx::solid_frame(0, 0, 3, 2, 0));
    recipe.frames.back().delay_cs = 5;
    recipe.frames.push_back(fx::solid_frame(0, 0, 3, 2, 1));
    recipe.frames.back().delay_cs = 7;
    put("moving.png", fx::gif_file(recipe));
    const auto prepared = prepare_bind(image("moving.png"), ports);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    EXPECT_EQ(prepared->width, 3u);
    EXPECT_EQ(prepared->height, 2u);
    ASSERT_EQ(prepared->frames.size(), 2u);
    // GIF delays count hundredths of a second, so 5 becomes 50 ms and 7 becomes 70 ms.
    EXPECT_EQ(prepared->frames[0].delay_ms, 50u);
    EXPECT_EQ(prepared->frames[1].delay_ms, 70u);
    ASSERT_EQ(prepared->frames[1].pixels.size(), 3u * 2 * 4);
    // The first pixel of the second frame, in red, green, blue, alpha order: opaque blue.
    EXPECT_EQ(std::vector<std::uint8_t>(prepared->frames[1].pixels.begin(), prepared->frames[1].pixels.begin() + 4),
              (std::vector<std::uint8_t>{0, 0, 255, 255}));
}

}  // namespace
}  // namespace bind_prepare_test
}  // namespace pexlor::overlay
