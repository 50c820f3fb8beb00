/*
 * Tests share codes in both directions. A code is the prefix `PEXLOR1.` followed by the Base64 of
 * a JSON payload, whose frames are pictures in Base64 themselves. Export tests start from a
 * Profile; import tests mostly build the payload by hand, with frame_json(), frames_json(),
 * payload_json() and code_of() stacked on each other, so that a single part can be made wrong.
 * Import checks run in a fixed order, and the message tells which check failed first. The last two
 * tests address the payload's reader and writer directly, below the level where its errors are
 * merged into one message.
 */
#include "core/share/share_code.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/common/base64.hpp"
#include "core/picture/png_encode.hpp"
#include "core/share/code_payload.hpp"
#include "core/tests/share_test_support.hpp"
#include "core/tests/store_test_support.hpp"
#include "core/tests/support/picture_fixtures.hpp"

namespace pexlor::core {
namespace share_code_test {
namespace {

using testing::animated_profile;
using testing::expect_new_record;
using testing::FixedPorts;
using testing::rgba;
using testing::still_profile;
using testing::stored_profile;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Bypasses export, so a test can wrap any text at all, including broken JSON, in a well-formed
// code.
std::string code_of(std::string_view json) { return "PEXLOR1." + base64url_encode(bytes_of(json)); }

// A failed encoding is recorded as a test failure and gives empty bytes, so the caller can go on
// without touching a result that holds no value.
Bytes png(std::uint32_t width, std::uint32_t height, const Bytes& pixels) {
    auto file = encode_png(width, height, pixels);
    EXPECT_TRUE(file) << file.error();
    return file ? *file : Bytes{};
}

// A frame's pixels text: a PNG of the pattern in URL-safe Base64.
std::string png_text(std::uint32_t width, std::uint32_t height, unsigned seed = 1) {
    return base64url_encode(png(width, height, rgba(width, height, seed)));
}

// Both parts are pasted in as they are. Base64 needs no escaping, and `delay` may be any literal,
// such as `"0"` with its quotes or a number too large for u32.
std::string frame_json(const std::string& pixels, const std::string& delay = "0") {
    return R"({"pixels":")" + pixels + R"(","delay":)" + delay + "}";
}

// A count of 0 gives `[]`. The same frame is repeated, which is enough for tests of the frame
// count and total size.
std::string frames_json(std::size_t count, const std::string& frame) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + frame;
    return out + "]";
}

// Numbers as JSON texts, so that a case can give any literal.
std::string payload_json(const std::string& width, const std::string& height, const std::string& frames,
                         const std::string& v = "1") {
    return R"({"v":)" + v + R"(,"name":"Dot","width":)" + width + R"(,"height":)" + height + R"(,"frames":)" + frames + "}";
}

std::string payload_json(std::uint32_t width, std::uint32_t height, const std::string& frames, const std::string& v = "1") {
    return payload_json(std::to_string(width), std::to_string(height), frames, v);
}

std::string one_pixel_code() { return code_of(payload_json(1, 1, "[" + frame_json(png_text(1, 1)) + "]")); }

// On failure the test is marked as failed and an empty string is returned, so error() and the
// value are each used only when they exist.
std::string export_ok(const Profile& profile) {
    auto code = export_share_code(profile);
    EXPECT_TRUE(code) << code.error();
    return code ? *code : std::string();
}

// A new FixedPorts is made for each call, so nothing carries over between imports and two imported
// profiles can be compared as a whole, as the white space test does.
Profile import_ok(std::string_view text) {
    FixedPorts ports;
    auto profile = import_share_code(text, ports.ports());
    EXPECT_TRUE(profile) << profile.error();
    return profile ? *profile : Profile{};
}

// A text that imports against expectation gives `<imported>`, which equals no message, so the
// comparison in the caller fails too and names the case.
std::string import_error(std::string_view text) {
    auto profile = import_share_code(text);
    EXPECT_FALSE(profile);
    return profile ? std::string("<imported>") : profile.error();
}

TEST(ShareCode, StillProfileRoundTrips) {
    const Profile profile = still_profile("  Red dot \n", 7, 5);
    const std::string code = export_ok(profile);
    EXPECT_TRUE(code.starts_with("PEXLOR1."));
    // The search starts at 8, the length of the prefix. The alphabet is the URL-safe one and has
    // no `=`, so padding would be found as well.
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", 8),
              std::string::npos);

    const Profile imported = import_ok(code);
    // The white space around the name is gone after the round trip. Blanks within it stay.
    EXPECT_EQ(imported.name, "Red dot");
    EXPECT_EQ(imported.width, 7u);
    EXPECT_EQ(imported.height, 5u);
    EXPECT_EQ(imported.pixels, profile.pixels);
    // A still picture travels as a payload with one frame, and a single frame must not come back
    // as an animation.
    EXPECT_FALSE(imported.animation);
    expect_new_record(imported);
}

TEST(ShareCode, AnimatedProfileRoundTripsWithItsDelays) {
    // The delay of 0 in the middle checks that it is kept as a real value and not replaced.
    const Profile profile = animated_profile("Blink", 4, 3, {40, 0, 1000});
    const Profile imported = import_ok(export_ok(profile));
    EXPECT_EQ(imported.name, "Blink");
    ASSERT_TRUE(imported.animation);
    EXPECT_EQ(imported.animation, profile.animation);
    // The still pixels repeat the first frame, not the profile's own still.
    EXPECT_EQ(imported.pixels, profile.animation->frames[0].pixels);
    expect_new_record(imported);
}

TEST(ShareCode, ExportWritesThePayloadCompactInKeyOrder) {
    // The name holds what JSON must escape, namely quotes, a backslash and a control character,
    // and a two-byte UTF-8 character that goes through unescaped.
    const Profile profile = still_profile("Say \"hi\"\\\x01 \xC3\xA9", 2, 1);
    const std::string code = export_ok(profile);
    // Skips the 8 characters of the prefix and decodes the body back to the JSON text.
    const auto json = base64url_decode(std::string_view(code).substr(8));
    ASSERT_TRUE(json);
    const std::string frame = base64url_encode(png(2, 1, rgba(2, 1)));
    EXPECT_EQ(text_of(*json), R"({"v":1,"name":"Say \"hi\"\\\u0001 )" "\xC3\xA9" R"(","width":2,"height":1,"frames":[{"pixels":")" +
                                  frame + R"(","delay":0}]})");
    EXPECT_EQ(import_ok(code).name, profile.name);
}

TEST(ShareCode, WhiteSpaceAnywhereInAPastedCodeIsIgnored) {
    const Profile profile = animated_profile("Blink", 3, 3, {10, 20});
    const std::string code = export_ok(profile);
    std::string broken = "\n\n  ";
    // Breaks the code into lines of 60 characters with CR LF, as a mail or chat program might.
    for (std::size_t i = 0; i < code.size(); i += 60) broken += code.substr(i, 60) + "\r\n";
    broken.insert(20, " \t");
    // U+3000 and U+00A0 take three and two bytes in UTF-8, so they have to be recognised as whole
    // characters; a test of single bytes against ASCII blanks would miss them.
    broken.insert(40, "\xE3\x80\x80");  // U+3000
    broken.insert(70, "\xC2\xA0");      // U+00A0
    broken += "\t\n";
    const Profile imported = import_ok(broken);
    EXPECT_EQ(imported, import_ok(code));
    EXPECT_EQ(imported.animation, profile.animation);
}

TEST(ShareCode, BodyInEitherBase64Alphabet) {
    // The body must use the characters that tell the alphabets apart and need
    // padding in the standard form. A "~" (0x7E) that ends a 3-byte group
    // gives the sextet 62; the name's length moves the padding.
    std::string code, body, standard;
    // Names of 9, 10 and 11 characters are tried. With three `~` in a row one of them ends a
    // 3-byte group whatever the offset, and as the JSON grows by one byte each time, a length that
    // needs padding is soon met.
    for (std::string name = "Blink ~~~"; name.size() < 12; name += "~") {
        code = export_ok(animated_profile(name, 5, 5, {10, 20}));
        body = code.substr(8);
        const auto json = base64url_decode(body);
        ASSERT_TRUE(json);
        standard = base64_encode(*json);
        if (standard.back() == '=' && body.find_first_of("-_") != std::string::npos) break;
    }
    // The loop can also end without finding a fit, so both conditions are checked again before the
    // cases rely on them.
    ASSERT_EQ(standard.back(), '=');
    ASSERT_NE(body.find_first_of("-_"), std::string::npos);

    EXPECT_EQ(import_ok("PEXLOR1." + standard), import_ok(code));
    // The body has no padding, so the difference in length is exactly the number of `=` in the
    // standard form.
    const std::string padding(standard.size() - body.size(), '=');
    struct Case { const char* name; std::string text; };
    // Each alphabet has a single accepted form: URL-safe without padding, or standard with exactly
    // the padding its length calls for. These cases break that rule in each direction.
    const Case damaged[] = {
        {"= appended", code + "="},
        {"url-safe with canonical padding", code + padding},
        {"standard with one = too many", "PEXLOR1." + standard + "="},
        {"standard without padding", "PEXLOR1." + standard.substr(0, standard.find('='))},
    };
    for (const auto& c : damaged) EXPECT_EQ(import_error(c.text), "The share code is damaged or incomplete.") << c.name;
}

TEST(ShareCode, PayloadFormsThatRead) {
    const std::string pixels = png_text(1, 1, 7);
    // A profile keeps raw RGBA bytes in standard Base64, while the code carries a picture file.
    // The expected value is therefore not the text put into the payload.
    const std::string still = base64_encode(rgba(1, 1, 7));
    struct Case { const char* name; std::string json; std::optional<Animation> animation; };
    // The array form lists the values in key order, and a frame's delay may be left out, which
    // reads as 0. One frame gives a still profile even if it has a delay only when none is stated;
    // two frames give an animation.
    const Case cases[] = {
        {"array form", R"([1,"Dot",1,1,[[")" + pixels + R"("]]])", std::nullopt},
        {"array frame with delay", R"([1,"Dot",1,1,[[")" + pixels + R"(",30],[")" + pixels + R"("]]])",
         Animation{{{still, 30}, {still, 0}}}},
        {"missing delay reads as 0", payload_json(1, 1, R"([{"pixels":")" + pixels + R"("},)" + frame_json(pixels, "5") + "]"),
         Animation{{{still, 0}, {still, 5}}}},
        {"unknown keys", R"({"extra":{"a":[1,{"b":null}]},"v":1,"name":"Dot","width":1,"height":1,"frames":[{"x":1,"pixels":")" +
                             pixels + R"(","y":"z"}],"w":2.5})",
         std::nullopt},
        {"white space around and between tokens", " \r\n{ \"v\" : 1 , \"name\":\"Dot\",\"width\":1,\"height\":1,\"frames\":[ " +
                                                      frame_json(pixels) + " ] }\n\t",
         std::nullopt},
        {"standard Base64 frame", payload_json(1, 1, "[" + frame_json(base64_encode(png(1, 1, rgba(1, 1, 7)))) + "]"),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Profile imported = import_ok(code_of(c.json));
        EXPECT_EQ(imported.name, "Dot");
        EXPECT_EQ(imported.pixels, still);
        EXPECT_EQ(imported.animation, c.animation);
    }
}

TEST(ShareCode, FramesInOtherPictureFormatsImport) {
    // The WebP file keeps all four channels, so its pixels must come back unchanged.
    const Bytes pixels = rgba(3, 2, 4);
    const Bytes rgb = fixtures::pattern(3, 2, 3, 4);
    struct Case { const char* name; Bytes file; Bytes expected; };
    const Case cases[] = {
        {"webp", fixtures::webp_lossless_file(3, 2, pixels), pixels},
        {"bmp", fixtures::bmp_file(3, 2, rgb), [&] {
             // The BMP has no alpha, so the expected pixels are each group of three bytes followed
             // by an alpha of 255.
             Bytes out;
             for (std::size_t i = 0; i < rgb.size(); i += 3) out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
             return out;
         }()},
    };
    for (const auto& c : cases) {
        const Profile imported = import_ok(code_of(payload_json(3, 2, "[" + frame_json(base64url_encode(c.file)) + "]")));
        EXPECT_EQ(imported.pixels, base64_encode(c.expected)) << c.name;
    }
}

TEST(ShareCode, ImportMessages) {
    const std::string frame = frame_json(png_text(1, 1));
    const std::string frame_1x1 = "[" + frame + "]";
    // The empty pixels can't be decoded, which shows whether a limit is checked before or after
    // decoding.
    const std::string blank_512 = frame_json("");
    struct Case { const char* name; std::string text; const char* message; };
    // Each text is meant to fail at one check only. Five characters after the prefix leave one
    // over, whose 6 bits can't fill a byte. 64 frames of 512 x 512 are just within the pixel
    // limit, so they get as far as the empty frame data, while 65 stop at the size. Cutting the
    // PNG text to 40 characters, a multiple of 4, leaves valid Base64 of 30 bytes, so it is the
    // picture that fails. `AAAA` decodes as well, to three zero bytes that are no picture.
    const Case cases[] = {
        {"empty", "", "Paste a share code first."},
        {"only white space", " \r\n\t\xE3\x80\x80", "Paste a share code first."},
        {"prefix and stop only", "PEXLOR1.", "The share code is damaged or incomplete."},
        {"prefix and stop between blank lines", "\n\nPEXLOR1.\n", "The share code is damaged or incomplete."},
        {"lower-case prefix", "pexlor1." + one_pixel_code().substr(8), "That doesn't look like a Pexlor share code."},
        {"seven characters", "PEXLOR1", "That doesn't look like a Pexlor share code."},
        {"colon for the stop", "PEXLOR1:" + one_pixel_code().substr(8), "That doesn't look like a Pexlor share code."},
        {"other digit", "PEXLOR2." + one_pixel_code().substr(8), "That doesn't look like a Pexlor share code."},
        {"some other text", "hello world", "That doesn't look like a Pexlor share code."},
        {"body outside both alphabets", "PEXLOR1.ab*d", "The share code is damaged or incomplete."},
        {"body of 4n+1 characters", "PEXLOR1.abcde", "The share code is damaged or incomplete."},
        {"not JSON", code_of("hello"), "The share code is damaged or incomplete."},
        {"empty object", code_of("{}"), "The share code is damaged or incomplete."},
        {"v missing", code_of(R"({"name":"Dot","width":1,"height":1,"frames":)" + frame_1x1 + "}"),
         "The share code is damaged or incomplete."},
        {"frames missing", code_of(R"({"v":1,"name":"Dot","width":1,"height":1})"), "The share code is damaged or incomplete."},
        {"key twice", code_of(R"({"v":1,"name":"Dot","width":1,"width":1,"height":1,"frames":)" + frame_1x1 + "}"),
         "The share code is damaged or incomplete."},
        {"frame key twice", code_of(payload_json(1, 1, R"([{"pixels":"","pixels":""}])")), "The share code is damaged or incomplete."},
        {"trailing data", code_of(payload_json(1, 1, frame_1x1) + " {}"), "The share code is damaged or incomplete."},
        {"width with a fraction", code_of(payload_json("1.0", "1", frame_1x1)),
         "The share code is damaged or incomplete."},
        {"width with an exponent", code_of(payload_json("1e0", "1", frame_1x1)),
         "The share code is damaged or incomplete."},
        {"negative width", code_of(payload_json("-1", "1", frame_1x1)), "The share code is damaged or incomplete."},
        {"delay above u32", code_of(payload_json(1, 1, "[" + frame_json(png_text(1, 1), "4294967296") + "]")),
         "The share code is damaged or incomplete."},
        {"name null", code_of(R"({"v":1,"name":null,"width":1,"height":1,"frames":)" + frame_1x1 + "}"),
         "The share code is damaged or incomplete."},
        {"delay as text", code_of(payload_json(1, 1, "[" + frame_json(png_text(1, 1), R"("0")") + "]")),
         "The share code is damaged or incomplete."},
        {"height null", code_of(payload_json("1", "null", frame_1x1)), "The share code is damaged or incomplete."},
        {"frame without pixels", code_of(payload_json(1, 1, R"([{"delay":1}])")), "The share code is damaged or incomplete."},
        {"array frame without pixels", code_of(R"([1,"Dot",1,1,[[]]])"), "The share code is damaged or incomplete."},
        {"array with a sixth element", code_of(R"([1,"Dot",1,1,)" + frame_1x1 + ",0]"), "The share code is damaged or incomplete."},
        {"version 2", code_of(payload_json(1, 1, frame_1x1, "2")), "This share code version is not supported."},
        {"version 0", code_of(payload_json(1, 1, frame_1x1, "0")), "This share code version is not supported."},
        // The version is looked at before the size.
        {"version 2 and too wide", code_of(payload_json(513, 1, frame_1x1, "2")), "This share code version is not supported."},
        {"width 0", code_of(payload_json(0, 1, frame_1x1)), "The crosshair size in this code is not supported."},
        {"height 0", code_of(payload_json(1, 0, frame_1x1)), "The crosshair size in this code is not supported."},
        {"width 513", code_of(payload_json(513, 1, frame_1x1)), "The crosshair size in this code is not supported."},
        {"height 513", code_of(payload_json(1, 513, frame_1x1)), "The crosshair size in this code is not supported."},
        {"no frames", code_of(payload_json(1, 1, "[]")), "The share code has no valid frames."},
        // Counts and sizes are checked before any frame is decoded.
        {"513 frames", code_of(payload_json(1, 1, frames_json(513, frame_json("!")))), "The share code has no valid frames."},
        {"65 frames of 512 x 512", code_of(payload_json(512, 512, frames_json(65, blank_512))), "The share code is too large."},
        {"64 frames of 512 x 512", code_of(payload_json(512, 512, frames_json(64, blank_512))), "The share code frame data is damaged."},
        {"frame outside both alphabets", code_of(payload_json(1, 1, "[" + frame_json("a*cd") + "]")), "The share code frame data is damaged."},
        {"frame not a picture", code_of(payload_json(1, 1, "[" + frame_json(base64url_encode(bytes_of("not a picture"))) + "]")),
         "The share code frame data is damaged."},
        {"frame cut short", code_of(payload_json(1, 1, "[" + frame_json(png_text(1, 1).substr(0, 40)) + "]")),
         "The share code frame data is damaged."},
        {"frame picture wider than 512", code_of(payload_json(1, 1, "[" + frame_json(png_text(513, 1)) + "]")),
         "The share code frame data is damaged."},
        {"second frame damaged", code_of(payload_json(1, 1, "[" + frame + "," + frame_json("AAAA") + "]")),
         "The share code frame data is damaged."},
        {"16 x 16 frame in 32 x 32", code_of(payload_json(32, 32, "[" + frame_json(png_text(16, 16)) + "]")),
         "The share code frame size does not match."},
        {"second frame of another size", code_of(payload_json(1, 1, "[" + frame + "," + frame_json(png_text(2, 1)) + "]")),
         "The share code frame size does not match."},
    };
    for (const auto& c : cases) EXPECT_EQ(import_error(c.text), c.message) << c.name;
}

TEST(ShareCode, LengthIsCheckedAfterWhiteSpaceIsRemoved) {
    // This is 4 x 1024 x 1024 characters and includes the prefix, which is why 8 are taken off for
    // the body below.
    constexpr std::size_t limit = 4'194'304;
    const std::string at_limit = "PEXLOR1." + std::string(limit - 8, 'A');
    // Within the limit the text goes on to be decoded (and is no payload).
    EXPECT_EQ(import_error(at_limit), "The share code is damaged or incomplete.");
    EXPECT_EQ(import_error(at_limit + "A"), "The share code is too large.");
    std::string spaced = at_limit;
    // Three characters are added per 1000, so the raw text is well over the limit, yet it must be
    // treated like the text without them. The step is larger than the insertion, so the loop ends.
    for (std::size_t i = 100; i < spaced.size(); i += 1000) spaced.insert(i, "\r\n ");
    EXPECT_EQ(import_error(spaced), "The share code is damaged or incomplete.");
    EXPECT_EQ(import_error(spaced + "A"), "The share code is too large.");
    // Too large is found before the prefix is looked at.
    EXPECT_EQ(import_error(std::string(limit + 1, 'x')), "The share code is too large.");
}

TEST(ShareCode, PastedCrosshairFileGoesToTheFileImporter) {
    // The pixels decode to the bytes 1, 2, 3 and 4, exactly one RGBA pixel, as 1 x 1 requires.
    const std::string file = R"({"pexlor":1,"type":"crosshair","name":"  Dot ","width":1,"height":1,"pixels":"AQIDBA=="})";
    // The blanks inside the name must survive, so a pasted file can't go through the removal of
    // white space that a code gets.
    const Profile imported = import_ok("\n  " + file + "\n");
    EXPECT_EQ(imported.name, "  Dot ");  // the file keeps its name as it is
    EXPECT_EQ(imported.pixels, "AQIDBA==");
    expect_new_record(imported);
    // Column 1 is the brace itself: the blank before it was taken off before the text was parsed.
    EXPECT_EQ(import_error(" {"), "Could not read file: EOF while parsing an object at line 1 column 1");
    EXPECT_EQ(import_error(R"({"pexlor":2,"type":"crosshair","name":"n","width":1,"height":1,"pixels":"AQIDBA=="})"),
              "This file is not a valid Pexlor crosshair.");
}

TEST(ShareCode, ExportMessages) {
    const std::string one_pixel = base64_encode(rgba(1, 1));
    std::vector<std::uint32_t> delays_600(600, 10);
    struct Case { const char* name; Profile profile; const char* message; };
    // The sides are checked before the pixel data: 513 x 1 is called too large although one pixel
    // is also the wrong length for it. A 2 x 1 still needs 8 bytes and gets 4, and `AAAAAAA=`
    // decodes to 5 bytes where a 1 x 1 frame needs 4. The byte FF occurs nowhere in valid UTF-8.
    const Case cases[] = {
        {"width 0", stored_profile("p", 0, 1, one_pixel), "The crosshair has no pixels."},
        {"height 0", stored_profile("p", 1, 0, one_pixel), "The crosshair has no pixels."},
        {"width 513", stored_profile("p", 513, 1, one_pixel), "This crosshair is too large to share as a code."},
        {"height 513", stored_profile("p", 1, 513, one_pixel), "This crosshair is too large to share as a code."},
        {"still of the wrong length", stored_profile("p", 2, 1, one_pixel), "Invalid crosshair pixel data."},
        {"frame of the wrong length", stored_profile("p", 1, 1, one_pixel, Animation{{{one_pixel, 1}, {"AAAAAAA=", 1}}}),
         "Invalid animation frame size."},
        {"600 frames", animated_profile("p", 1, 1, delays_600), "The crosshair has no valid frames."},
        {"name not UTF-8", stored_profile("bad \xFF name", 1, 1, one_pixel), "Could not encode the share code."},
    };
    for (const auto& c : cases) {
        auto code = export_share_code(c.profile);
        ASSERT_FALSE(code) << c.name;
        EXPECT_EQ(code.error(), c.message) << c.name;
    }
    // 512 frames are the most allowed, and that number itself still passes.
    EXPECT_TRUE(export_share_code(animated_profile("p", 1, 1, std::vector<std::uint32_t>(512, 10))));
}

// Export refuses what import would refuse, so every exported code imports.
TEST(ShareCode, ExportKeepsWithinTheImportLimits) {
    // One frame is 512 x 512 x 4 bytes, exactly 1 MiB. Being blank it compresses to very little,
    // so these cases meet the limit on pixels and not the one on the length of the code.
    const std::string blank = base64_encode(Bytes(512 * 512 * 4, 0));
    const auto frames_of = [&](std::size_t count) {
        Animation animation;
        animation.frames.assign(count, AnimationFrame{blank, 16});
        return stored_profile("Big", 512, 512, blank, animation);
    };
    // 64 frames of 512 x 512 are exactly 64 MiB of pixels.
    const Profile imported = import_ok(export_ok(frames_of(64)));
    ASSERT_TRUE(imported.animation);
    EXPECT_EQ(imported.animation->frames.size(), 64u);
    auto too_many = export_share_code(frames_of(65));
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error(), "The share code is too large.");

    // Noise does not compress: about 1.9 MB of code per 512 x 512 frame.
    std::mt19937 random(7);
    // The generator has a fixed seed, and its sequence is laid down by the C++ standard, so the
    // frames are the same on each run. The top 8 of its 32 bits are used for each byte.
    const auto noise = [&] {
        Bytes pixels(512 * 512 * 4);
        for (auto& byte : pixels) byte = static_cast<std::uint8_t>(random() >> 24);
        return AnimationFrame{base64_encode(pixels), 10};
    };
    // Base64 is applied twice, to the picture and then to the payload, so 1 MiB grows by 16/9 to
    // about 1.86 million characters. Two frames come to about 3.7 million and fit under 4,194,304;
    // a third brings it to about 5.6 million.
    Profile noisy = stored_profile("Noise", 512, 512, blank, Animation{{noise(), noise()}});
    const std::string two = export_ok(noisy);
    EXPECT_LE(two.size(), 4'194'304u);
    EXPECT_EQ(import_ok(two).animation, noisy.animation);
    noisy.animation->frames.push_back(noise());
    auto three = export_share_code(noisy);
    ASSERT_FALSE(three);
    EXPECT_EQ(three.error(), "The share code is too large.");
}

TEST(CodePayload, WritesWhatItReads) {
    // The pixels are plain text at this level, so `x-_y` passes through without being decoded.
    // 4294967295 is the largest delay a u32 can hold.
    const CodePayload payload{1, "a\"b", 2, 3, {{"AAAA", 0}, {"x-_y", 4294967295u}}};
    const std::string json = write_code_payload(payload);
    EXPECT_EQ(json, R"({"v":1,"name":"a\"b","width":2,"height":3,"frames":[{"pixels":"AAAA","delay":0},{"pixels":"x-_y","delay":4294967295}]})");
    auto back = read_code_payload(json);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, payload);
}

// The reasons behind "damaged or incomplete": the reader's own texts.
TEST(CodePayload, ReadErrorsNameTheFault) {
    const std::string frames = R"([{"pixels":"AAAA"}])";
    struct Case { std::string json; std::string error; };
    // A fraction or exponent makes a number floating point, so `1e0` is shown as `1.0`. A short
    // array is reported by the length found, while an element too many is already trailing text to
    // the reader. In the case with `width` twice, the duplicate is reported although other keys
    // are missing too.
    const Case cases[] = {
        {payload_json("1.0", "1", frames), "invalid type: floating point `1.0`, expected u32"},
        {payload_json("1e0", "1", frames), "invalid type: floating point `1.0`, expected u32"},
        {payload_json("-1", "1", frames), "invalid value: integer `-1`, expected u32"},
        {payload_json("4294967296", "1", frames), "invalid value: integer `4294967296`, expected u32"},
        {payload_json("1", "null", frames), "invalid type: null, expected u32"},
        {payload_json(1, 1, "[" + frame_json("AAAA", R"("0")") + "]"), "invalid type: string \"0\", expected u32"},
        {R"({"v":1,"name":"Dot","width":1,"width":1})", "duplicate field `width`"},
        {payload_json(1, 1, R"([{"pixels":"","pixels":""}])"), "duplicate field `pixels`"},
        {R"({"v":1,"name":"Dot","width":1,"height":1})", "missing field `frames`"},
        {payload_json(1, 1, R"([{"delay":1}])"), "missing field `pixels`"},
        {R"([1,"Dot",1,1,[[]]])", "invalid length 0, expected struct CodeFrame with 2 elements"},
        {R"([1,"Dot",1,1])", "invalid length 4, expected struct CodePayload with 5 elements"},
        {R"([1,"Dot",1,1,[],0])", "trailing characters"},
        {payload_json(1, 1, frames) + " {}", "trailing characters"},
        {"", "EOF while parsing a value"},
    };
    for (const auto& c : cases) {
        auto payload = read_code_payload(c.json);
        ASSERT_FALSE(payload) << c.json;
        // The position is the reader's own business; the reason is the point here.
        const std::string& error = payload.error();
        // Cuts at the last ` at line `, so the same words earlier in a message would do no harm.
        // If there is no position, rfind() gives npos and the whole text is compared.
        EXPECT_EQ(error.substr(0, error.rfind(" at line ")), c.error) << c.json;
    }
}

}  // namespace
}  // namespace share_code_test
}  // namespace pexlor::core
