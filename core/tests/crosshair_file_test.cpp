/*
 * Pins down the crosshair file format from both sides: the exact text the exporter writes, and
 * what the importer accepts or refuses, down to the wording of its messages. Most import cases
 * build their text with one helper and pass it to one of two wrappers, one expecting a profile and
 * one expecting an error. The message table also fixes the order of the checks, since several
 * inputs would fail a later check as well. The last tests probe the limits on text length and
 * frame count, at the limit and, for the text, one past it.
 */
#include "core/share/crosshair_file.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/common/base64.hpp"
#include "core/share/share_code.hpp"
#include "core/tests/share_test_support.hpp"
#include "core/tests/store_test_support.hpp"

namespace pexlor::core {
namespace crosshair_file_test {
namespace {

using testing::animated_profile;
using testing::expect_new_record;
using testing::FixedPorts;
using testing::still_profile;
using testing::stored_profile;

// On failure this records the error and returns an empty profile, so the caller's comparisons
// still run and fail visibly instead of reading a missing value. The streamed error() is evaluated
// only when the expectation fails, which is when an error exists.
Profile import_ok(std::string_view text) {
    FixedPorts ports;
    auto profile = import_crosshair_file(text, ports.ports());
    EXPECT_TRUE(profile) << profile.error();
    return profile ? *profile : Profile{};
}

// If the import unexpectedly succeeds, the marker text is returned. It equals no expected message,
// so a table case then fails under its own name too.
std::string import_error(std::string_view text) {
    auto profile = import_crosshair_file(text);
    EXPECT_FALSE(profile);
    return profile ? std::string("<imported>") : profile.error();
}

// A file in compact form with the given member texts after the required ones.
std::string file_json(const std::string& name, std::uint32_t width, std::uint32_t height, const std::string& pixels,
                      const std::string& more = "") {
    // Name and pixels are pasted in without JSON escaping, so callers must pass text that needs
    // none. The extra text goes in after the closing quote of the pixels, so it has to begin with
    // its own comma.
    return R"({"pexlor":1,"type":"crosshair","name":")" + name + R"(","width":)" + std::to_string(width) +
           R"(,"height":)" + std::to_string(height) + R"(,"pixels":")" + pixels + "\"" + more + "}";
}

// Eight Base64 characters, two of them padding, hold 4 bytes: exactly what width 1 and height 1
// require at 4 bytes per pixel.
const std::string one_pixel = "AQIDBA==";

TEST(CrosshairFile, ExportsPrettyTextWithoutFinalNewline) {
    // Outer spaces in the name survive and its quotes are escaped. A still has no animation key at
    // all, rather than a null one.
    EXPECT_EQ(export_crosshair_file(stored_profile("  Dot \"1\" ", 1, 1, one_pixel)),
              "{\n"
              "  \"pexlor\": 1,\n"
              "  \"type\": \"crosshair\",\n"
              "  \"name\": \"  Dot \\\"1\\\" \",\n"
              "  \"width\": 1,\n"
              "  \"height\": 1,\n"
              "  \"pixels\": \"AQIDBA==\"\n"
              "}");
    // A delay of 0 is written out, although the reader would also take a missing delay as 0.
    EXPECT_EQ(export_crosshair_file(stored_profile("Blink", 1, 1, one_pixel, Animation{{{"AAAAAA==", 40}, {one_pixel, 0}}})),
              "{\n"
              "  \"pexlor\": 1,\n"
              "  \"type\": \"crosshair\",\n"
              "  \"name\": \"Blink\",\n"
              "  \"width\": 1,\n"
              "  \"height\": 1,\n"
              "  \"pixels\": \"AQIDBA==\",\n"
              "  \"animation\": {\n"
              "    \"frames\": [\n"
              "      {\n"
              "        \"pixels\": \"AAAAAA==\",\n"
              "        \"delay\": 40\n"
              "      },\n"
              "      {\n"
              "        \"pixels\": \"AQIDBA==\",\n"
              "        \"delay\": 0\n"
              "      }\n"
              "    ]\n"
              "  }\n"
              "}");
    // An empty frame list is written as it is (and refused on reading).
    const std::string empty = export_crosshair_file(stored_profile("E", 1, 1, one_pixel, Animation{}));
    // Only the ending is compared, since the members before it have the same form as above.
    EXPECT_TRUE(empty.ends_with("  \"animation\": {\n    \"frames\": []\n  }\n}")) << empty;
    EXPECT_EQ(import_error(empty), "Invalid animation data.");
}

TEST(CrosshairFile, RoundTripsTheStoredTextsUnchanged) {
    const Profile cases[] = {
        still_profile(" name kept as it is ", 6, 4),
        animated_profile("Blink", 3, 2, {40, 0, 1000}),
    };
    for (const Profile& profile : cases) {
        SCOPED_TRACE(profile.name);
        // The texts are compared as strings, not as decoded pixels, so a change in their Base64
        // spelling on the way would also be noticed.
        const Profile imported = import_ok(export_crosshair_file(profile));
        EXPECT_EQ(imported.name, profile.name);
        EXPECT_EQ(imported.width, profile.width);
        EXPECT_EQ(imported.height, profile.height);
        EXPECT_EQ(imported.pixels, profile.pixels);
        // Covers the frame order and the delays, including the 0 in the middle, along with the
        // frame texts.
        EXPECT_EQ(imported.animation, profile.animation);
        expect_new_record(imported);
    }
}

TEST(CrosshairFile, FormsThatRead) {
    struct Case { const char* name; std::string text; std::optional<Animation> animation; };
    // In array form the members go by position. For the animation the outermost array stands for
    // the object, the next for its frame list and the innermost for one frame's pixels and delay.
    // The file in array form stops after the pixels, which leaves the animation out.
    const Case cases[] = {
        {"animation missing", file_json("Dot", 1, 1, one_pixel), std::nullopt},
        {"animation null", file_json("Dot", 1, 1, one_pixel, R"(,"animation":null)"), std::nullopt},
        {"animation in array form", file_json("Dot", 1, 1, one_pixel, R"(,"animation":[[[")" + one_pixel + R"(",7]]])"),
         Animation{{{one_pixel, 7}}}},
        {"frame without delay", file_json("Dot", 1, 1, one_pixel, R"(,"animation":{"frames":[{"pixels":")" + one_pixel + R"("}]})"),
         Animation{{{one_pixel, 0}}}},
        {"file in array form", R"([1,"crosshair","Dot",1,1,")" + one_pixel + R"("])", std::nullopt},
        {"unknown keys", R"({"id":"x","favorite":true,"pexlor":1,"type":"crosshair","name":"Dot","width":1,"height":1,"pixels":")" +
                             one_pixel + R"(","more":[{}]})",
         std::nullopt},
        {"white space around", "\r\n " + file_json("Dot", 1, 1, one_pixel) + "\n\t ", std::nullopt},
    };
    // The cases all carry the same name and pixels, so only the animation needs its own expected
    // value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Profile imported = import_ok(c.text);
        EXPECT_EQ(imported.name, "Dot");
        EXPECT_EQ(imported.pixels, one_pixel);
        EXPECT_EQ(imported.animation, c.animation);
    }
    // A name of spaces is a name; 2000 x 2000 is within the limits.
    EXPECT_EQ(import_ok(file_json("   ", 1, 1, one_pixel)).name, "   ");
    // 2000 * 2000 * 4 is 16,000,000 bytes, or 21,333,336 Base64 characters. Both are well below
    // 67,108,864, the limit for the still and for the text.
    const std::string big = base64_encode(std::vector<std::uint8_t>(2000u * 2000u * 4u, 9));
    EXPECT_EQ(import_ok(file_json("Big", 2000, 2000, big)).pixels, big);
}

TEST(CrosshairFile, ImportMessages) {
    // One frame more than the 512 accepted by the inclusive limit. Each frame is valid in itself,
    // so the count alone causes the refusal.
    const std::string frames_513 = [] {
        std::string out = R"(,"animation":{"frames":[)";
        for (int i = 0; i < 513; ++i) out += std::string(i ? "," : "") + R"({"pixels":"AQIDBA==","delay":1})";
        return out + "]}";
    }();
    struct Case { const char* name; std::string text; std::string message; };
    // Columns count from 1 and point to where reading stopped: the missing field is noticed at the
    // closing brace in column 63, the repeated key at the end of its second name in column 29. For
    // the size limit, 4096 * 4096 * 4 is exactly 67,108,864 and passes, so that case fails only on
    // its short pixel data, while 4097 rows are 16,384 bytes over. The URL-safe text has the right
    // length for one pixel and is refused for its alphabet.
    const Case cases[] = {
        {"empty", "", "Could not read file: EOF while parsing a value at line 1 column 0"},
        {"not JSON", "PEXLOR1.abc", "Could not read file: expected value at line 1 column 1"},
        {"missing key", R"({"pexlor":1,"type":"crosshair","name":"n","width":1,"height":1})",
         "Could not read file: missing field `pixels` at line 1 column 63"},
        {"repeated key", R"({"pexlor":1,"name":"a","name":"b"})", "Could not read file: duplicate field `name` at line 1 column 29"},
        {"width with a fraction", R"({"pexlor":1,"type":"crosshair","name":"n","width":1.5})",
         "Could not read file: invalid type: floating point `1.5`, expected u32 at line 1 column 53"},
        {"name null", R"({"pexlor":1,"type":"crosshair","name":null})",
         "Could not read file: invalid type: null, expected a string at line 1 column 42"},
        {"trailing data", file_json("n", 1, 1, one_pixel) + "x", "Could not read file: trailing characters at line 1 column 84"},
        {"type in capitals", R"({"pexlor":1,"type":"Crosshair","name":"n","width":1,"height":1,"pixels":"AQIDBA=="})",
         "This file is not a valid Pexlor crosshair."},
        {"version 2", R"({"pexlor":2,"type":"crosshair","name":"n","width":1,"height":1,"pixels":"AQIDBA=="})",
         "This file is not a valid Pexlor crosshair."},
        {"empty name", file_json("", 1, 1, one_pixel), "The crosshair file is incomplete."},
        {"width 0", file_json("n", 0, 1, one_pixel), "The crosshair file is incomplete."},
        {"height 0", file_json("n", 1, 0, one_pixel), "The crosshair file is incomplete."},
        {"empty pixels", file_json("n", 1, 1, ""), "The crosshair file is incomplete."},
        {"pixels not Base64", file_json("n", 1, 1, "AQID*A=="), "Invalid crosshair pixel data."},
        {"pixels unpadded", file_json("n", 1, 1, "AQIDBA"), "Invalid crosshair pixel data."},
        {"pixels URL-safe", file_json("n", 1, 1, "-_-_-w=="), "Invalid crosshair pixel data."},
        {"one byte fewer", file_json("n", 2, 1, base64_encode(std::vector<std::uint8_t>(7, 1))), "Invalid crosshair pixel data."},
        {"one byte more", file_json("n", 1, 1, base64_encode(std::vector<std::uint8_t>(5, 1))), "Invalid crosshair pixel data."},
        // width * height * 4 taken in 64 bits does not wrap to 0.
        {"size that wraps 32 bits", file_json("n", 65536, 16384, one_pixel), "The crosshair file is too large."},
        {"empty frame list", file_json("n", 1, 1, one_pixel, R"(,"animation":{"frames":[]})"), "Invalid animation data."},
        // Frames that would never show are refused with the frame decoder's message.
        {"frame not Base64", file_json("n", 1, 1, one_pixel, R"(,"animation":{"frames":[{"pixels":"AQIDBA=="},{"pixels":"!!!!"}]})"),
         "Invalid crosshair pixel data."},
        {"frame of another size", file_json("n", 1, 1, one_pixel, R"(,"animation":{"frames":[{"pixels":"AAAAAAA="}]})"),
         "Invalid animation frame size."},
        // Size limits are checked before anything is decoded.
        {"still over 64 MiB", file_json("n", 4096, 4097, one_pixel), "The crosshair file is too large."},
        {"still of exactly 64 MiB", file_json("n", 4096, 4096, one_pixel), "Invalid crosshair pixel data."},
        {"513 frames", file_json("n", 1, 1, one_pixel, frames_513), "The crosshair file is too large."},
    };
    for (const auto& c : cases) EXPECT_EQ(import_error(c.text), c.message) << c.name;
}

TEST(CrosshairFile, TextOver64MiBIsRefusedBeforeReading) {
    // 64 * 1024 * 1024, counted in bytes of the text, not of the decoded pixels.
    constexpr std::size_t limit = 67'108'864;
    const std::string file = file_json("Dot", 1, 1, one_pixel);
    // White space after the closing brace is valid JSON, so the padding changes the length and
    // nothing else. At exactly the limit the file still reads.
    std::string padded = file + std::string(limit - file.size(), ' ');
    EXPECT_EQ(import_ok(padded).pixels, one_pixel);
    // One more space leaves the JSON just as valid, so the refusal can come only from the length.
    // The share code text below is not valid JSON, yet it gets the size message rather than a
    // parse error, which shows that the length is checked first.
    padded += ' ';
    EXPECT_EQ(import_error(padded), "The crosshair file is too large.");
    // Pasted into the share code box the same limit holds.
    EXPECT_EQ(import_share_code(std::string(limit, '{') + "}").error(), "The crosshair file is too large.");
}

TEST(CrosshairFile, FrameLimitIsInclusive) {
    std::string frames = R"(,"animation":{"frames":[)";
    // The comma goes before each frame but the first, which avoids a trailing comma that JSON does
    // not allow.
    for (int i = 0; i < 512; ++i) frames += std::string(i ? "," : "") + R"({"pixels":"AQIDBA==","delay":1})";
    frames += "]}";
    const Profile imported = import_ok(file_json("n", 1, 1, one_pixel, frames));
    // ASSERT ends the test here if the animation is absent, because the next line dereferences it.
    ASSERT_TRUE(imported.animation);
    EXPECT_EQ(imported.animation->frames.size(), 512u);
}

}  // namespace
}  // namespace crosshair_file_test
}  // namespace pexlor::core
