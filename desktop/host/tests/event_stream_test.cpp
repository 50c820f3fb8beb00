/*
 * Checks how an event's name and data become one frame of an event stream, and that a name or a
 * ready-made text that would break out of its line gives an empty frame.
 */
#include "desktop/host/event_stream.hpp"

#include <gtest/gtest.h>

namespace pexlor::desktop {
namespace event_stream_test {
namespace {

TEST(EventStream, OneFramePerEventWithCompactData) {
    // nlohmann::json keeps object keys sorted, so "b" given first still comes out after "a".
    EXPECT_EQ(event_frame("state:changed", {{"b", 1}, {"a", {true, nullptr}}}),
              "event: state:changed\ndata: {\"a\":[true,null],\"b\":1}\n\n");
    // A line break inside a text stays escaped: the data is one line.
    EXPECT_EQ(event_frame("notice", {{"message", "two\nlines\r"}}),
              "event: notice\ndata: {\"message\":\"two\\nlines\\r\"}\n\n");
}

TEST(EventStream, NamesThatCannotBeFramedSendNothing) {
    EXPECT_EQ(event_frame("", 1), "");
    EXPECT_EQ(event_frame("a\ndata: forged", 1), "");
    EXPECT_EQ(event_frame("a\r", 1), "");
}

TEST(EventStream, EncodedDataMustBeOneLine) {
    EXPECT_EQ(event_frame_text("state:changed", R"({"a":1})"), "event: state:changed\ndata: {\"a\":1}\n\n");
    // This text is already encoded, so a raw line break in it is not escaped as event_frame does,
    // and nothing is sent.
    EXPECT_EQ(event_frame_text("state:changed", "{\n}"), "");
}

TEST(EventStream, InvalidUtf8IsReplacedNotThrown) {
    // The bytes EF BF BD are U+FFFD in UTF-8; dump throws on invalid text unless told to replace
    // it.
    EXPECT_EQ(event_frame("notice", std::string("\xff")), "event: notice\ndata: \"\xef\xbf\xbd\"\n\n");
}

}  // namespace
}  // namespace event_stream_test
}  // namespace pexlor::desktop
