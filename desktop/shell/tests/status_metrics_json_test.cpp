/*
 * Pins the exact text that serialize_status_metrics dumps for a table of metrics. Each row is
 * compared as a whole string, so key order, nulls and number formatting all count, and a change to
 * one of them shows up here.
 */
#include "desktop/shell/status_metrics_json.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace pexlor::desktop {
namespace status_metrics_json_test {
namespace {

using overlay::NetworkMetrics;
using overlay::StatusMetrics;

TEST(StatusMetricsJson, Texts) {
    // JSON has no spelling for NaN or infinity, so the rows expect null wherever one of them is
    // measured.
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case { const char* name; StatusMetrics metrics; const char* want; };
    // Keys are expected in alphabetical order, whatever the order of the initialisers. 59.9f has
    // no exact binary form and shows its widened digits, while 0.5 and 12.25 are exact and stay
    // short.
    const Case cases[] = {
        {"nothing measured", {}, R"({"fps":null,"fpsPid":null,"fpsSource":null,"network":null})"},
        {"single precision widened", {59.9f, "present", 4242u, std::nullopt},
         R"({"fps":59.900001525878906,"fpsPid":4242,"fpsSource":"present","network":null})"},
        {"not a number", {kNan, "capture", std::nullopt, std::nullopt},
         R"({"fps":null,"fpsPid":null,"fpsSource":"capture","network":null})"},
        {"infinite", {-kInfinity, std::nullopt, std::nullopt, std::nullopt},
         R"({"fps":null,"fpsPid":null,"fpsSource":null,"network":null})"},
        {"network without a ping", {std::nullopt, std::nullopt, std::nullopt, NetworkMetrics{true, std::nullopt, 0.5f,
                                                                                             kInfinity, "1.1.1.1", true}},
         R"({"fps":null,"fpsPid":null,"fpsSource":null,"network":{"icmpBlocked":true,"jitterMs":null,"lossPct":0.5,)"
         R"("online":true,"pingMs":null,"target":"1.1.1.1"}})"},
        {"network offline", {std::nullopt, std::nullopt, std::nullopt, NetworkMetrics{false, 12.25f, std::nullopt,
                                                                                      kNan, std::nullopt, false}},
         R"({"fps":null,"fpsPid":null,"fpsSource":null,"network":{"icmpBlocked":false,"jitterMs":null,"lossPct":null,)"
         R"("online":false,"pingMs":12.25,"target":null}})"},
    };
    // EXPECT rather than ASSERT, so one run reports each failing row by name.
    for (const Case& c : cases) EXPECT_EQ(serialize_status_metrics(c.metrics).dump(), c.want) << c.name;
}

}  // namespace
}  // namespace status_metrics_json_test
}  // namespace pexlor::desktop
