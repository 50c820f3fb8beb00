/*
 * Checks the exact JSON text built from a capture status and an APO status. A table pairs both
 * inputs with the full expected dump, so key order, nulls for absent texts and the escaping of
 * backslashes are compared at once.
 */
#include "desktop/audio/audio_status.hpp"

#include <gtest/gtest.h>

namespace pexlor::desktop {
namespace audio_status_test {
namespace {

TEST(AudioStatusJson, Texts) {
    // The statuses are filled by position: error, sample rate, channels and running for the
    // capture; install path, config path, error, installed, writable and configExists for the APO.
    // Reordering those fields would change what the rows mean.
    struct Case { const char* name; CaptureStatus capture; ApoStatus apo; const char* want; };
    const Case cases[] = {
        {"before any capture", {}, {},
         R"({"apo":{"configExists":false,"configPath":null,"error":null,"installPath":null,"installed":false,)"
         R"("writable":false},"channels":0,"error":null,"running":false,"sampleRate":0})"},
        {"after a failure the last format stays", {"IAudioClient::Initialize: failed (0x88890008)", 48000, 2, false},
         {"C:\\Program Files\\EqualizerAPO", "C:\\Program Files\\EqualizerAPO\\config", std::nullopt, true, true, false},
         R"j({"apo":{"configExists":false,"configPath":"C:\\Program Files\\EqualizerAPO\\config","error":null,)j"
         R"j("installPath":"C:\\Program Files\\EqualizerAPO","installed":true,"writable":true},"channels":2,)j"
         R"j("error":"IAudioClient::Initialize: failed (0x88890008)","running":false,"sampleRate":48000})j"},
        {"a path that is not UTF-8", {}, {"C:\\bad\xff\xc3", std::nullopt, "denied", false, false, true},
         "{\"apo\":{\"configExists\":true,\"configPath\":null,\"error\":\"denied\",\"installPath\":"
         "\"C:\\\\bad\xef\xbf\xbd\xef\xbf\xbd\",\"installed\":false,\"writable\":false},\"channels\":0,"
         "\"error\":null,\"running\":false,\"sampleRate\":0}"},
    };
    // Bytes that are not UTF-8 must not make dump() throw: 0xff and 0xc3 each come out as U+FFFD.
    for (const Case& c : cases) EXPECT_EQ(audio_status_json(c.capture, c.apo).dump(), c.want) << c.name;
}

}  // namespace
}  // namespace audio_status_test
}  // namespace pexlor::desktop
