#pragma once
// The present-event counter over a real-time trace session.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "overlay/metrics/frame_rate_ports.hpp"

namespace pexlor::overlay::win32 {

inline constexpr std::wstring_view kPresentTraceName = L"PexlorPresentTrace";

// EVENT_TRACE_PROPERTIES followed by the name, in whole 8-byte units.
// StopTraceW writes into the block, so every call gets a fresh one.
std::vector<std::uint64_t> present_trace_properties(std::wstring_view name);

// The DxgKrnl event-id filter (171 and 215 in), as the provider receives it.
std::vector<std::uint8_t> dxgkrnl_event_filter();

std::unique_ptr<PresentMonitorService> make_present_monitor_service();

}  // namespace pexlor::overlay::win32
