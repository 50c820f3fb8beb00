#pragma once
// The names of the events the settings page is sent, in one list: the host
// fills the page API's copy in when it serves it, and the page's bridge reads
// frontend/shared/page-events.js, generated from this (tools/page_events).
#include <array>
#include <string_view>

namespace pexlor::desktop {

inline constexpr std::string_view kStateChangedEvent = "state:changed";
inline constexpr std::string_view kNoticeEvent = "notice";
inline constexpr std::string_view kStatusMetricsEvent = "status:metrics";
inline constexpr std::string_view kAudioFrameEvent = "audio:frame";
inline constexpr std::string_view kUpdateAvailableEvent = "update:available";
inline constexpr std::string_view kUpdateStatusEvent = "update:status";
inline constexpr std::string_view kUpdateProgressEvent = "update:progress";

// The host's own, sent to every open window when the program ends; the page
// API closes its window on it, and no page script listens.
inline constexpr std::string_view kCloseWindowEvent = "pexlor:close-window";

struct PageEvent {
    std::string_view key;  // what the page's scripts call it
    std::string_view name;
};

// Every event the program sends a page, in the order the page API starts
// listening to them.
inline constexpr std::array<PageEvent, 7> kProgramEvents = {{
    {"stateChanged", kStateChangedEvent},
    {"notice", kNoticeEvent},
    {"statusMetrics", kStatusMetricsEvent},
    {"audioFrame", kAudioFrameEvent},
    {"updateAvailable", kUpdateAvailableEvent},
    {"updateStatus", kUpdateStatusEvent},
    {"updateProgress", kUpdateProgressEvent},
}};

}  // namespace pexlor::desktop
