#include "core/common/base64.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pexlor::core {
namespace base64_test {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesBothAlphabets) {
    struct Case { std::string_view raw, standard, url; };
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"foobarbaz", "Zm9vYmFyYmF6", "Zm9vYmFyYmF6"},
        {"foobarbazq", "Zm9vYmFyYmF6cQ==", "Zm9vYmFyYmF6cQ"},
        {"\xFB\xEF\xBE\xFF\xFF\xFF\xFB\xEF", "++++////++8=", "----____--8"},
        {"\xFF\xFF\xFF\xFF", "/////w==", "_____w"},
        {"\xFB\xEF\xBE", "++++", "----"},
        // Long enough for the encoder's twelve-byte steps and their tail.
        {"The quick brown fox jumps over the lazy dog",
         "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZw==",
         "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZw"},
        {"\xFB\xEF\xBE\xFF\xFF\xFF\xFB\xEF\xBE\xFF\xFF\xFF\xFB\xEF\xBE\xFF", "++++////++++////++++/w==", "----____----____----_w"},
        // Zero runs, and one non-zero byte just past a run of twelve.
        {std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), "AAAAAAAAAAAAAAAAAAAAAA==", "AAAAAAAAAAAAAAAAAAAAAA"},
        {std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\1\0\0\0", 16), "AAAAAAAAAAAAAAAAAQAAAA==", "AAAAAAAAAAAAAAAAAQAAAA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64_encode(bytes(c.raw)), c.standard);
        EXPECT_EQ(base64url_encode(bytes(c.raw)), c.url);
        EXPECT_EQ(base64_decode(c.standard), bytes(c.raw)) << c.standard;
        EXPECT_EQ(base64url_decode(c.url), bytes(c.raw)) << c.url;
    }
}

TEST(Base64, StandardDecoderIsStrict) {
    const std::string_view refused[] = {
        "Zg",        // padding missing
        "Zg=",       // padding short
        "Zg===",     // too much padding
        "Zh==",      // unused bits not zero
        "Zm9=",      // unused bits not zero (two-byte form)
        "Z===",      // three pads
        "====",
        "Zm9v=",     // length not a multiple of four
        "Zm=v",      // = inside
        "Zg==Zg==",  // = before the end
        "Zm9v\n",    // line break
        "Zm 9v",
        "_____w==",  // URL-safe characters
        "Zm9v-A==",
    };
    for (const auto text : refused) EXPECT_EQ(base64_decode(text), std::nullopt) << text;
}

TEST(Base64, UrlSafeDecoderIsStrict) {
    const std::string_view refused[] = {
        "Zg==",   // padding is never part of this form
        "Zg=",
        "Z",      // 4n+1 symbols cannot be a byte sequence
        "Zm9vY",
        "Zh",     // unused bits not zero
        "Zm9",    // unused bits not zero (two-byte form)
        "+++/",   // standard characters
        "Zm9v Yg",
    };
    for (const auto text : refused) EXPECT_EQ(base64url_decode(text), std::nullopt) << text;
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
    std::vector<std::uint8_t> data;
    for (int length = 0; length < 300; ++length) {
        EXPECT_EQ(base64_decode(base64_encode(data)), data);
        EXPECT_EQ(base64url_decode(base64url_encode(data)), data);
        data.push_back(static_cast<std::uint8_t>(length * 37 + 11));
    }
}

}  // namespace
}  // namespace base64_test
}  // namespace pexlor::core
