/*
 * Sorts trace events into three present counts and adds them up for one process.
 * count_present_event drops events of other processes first, then lets match_present_event choose
 * the counter from provider and event id.
 */
#include "overlay/metrics/present_counters.hpp"

namespace pexlor::overlay {

PresentCount match_present_event(const ProviderGuid& provider, std::uint16_t event_id) {
    // The three providers differ in their first word already.
    switch (provider.data1) {
        case kDxgiProvider.data1:
            // The whole GUID is still compared, so a provider sharing only the first word counts
            // as none.
            if (provider == kDxgiProvider && (event_id == 42 || event_id == 55)) return PresentCount::presents;
            break;
        case kD3d9Provider.data1:
            if (provider == kD3d9Provider && event_id == 1) return PresentCount::presents;
            break;
        case kDxgKrnlProvider.data1:
            if (provider == kDxgKrnlProvider) {
                if (event_id == 215) return PresentCount::dxgk215;
                if (event_id == 171) return PresentCount::dxgk171;
            }
            break;
        default: break;
    }
    return PresentCount::none;
}

void count_present_event(PresentCounters& counters, const ProviderGuid& provider, std::uint16_t event_id,
                         std::uint32_t process_id) {
    // Relaxed order is enough, since no other data is published through these atomics; an event
    // close to a target change may still be judged by the old pid.
    const std::uint32_t target = counters.target_pid.load(std::memory_order_relaxed);
    if (target != 0 && process_id != target) return;
    switch (match_present_event(provider, event_id)) {
        case PresentCount::presents: counters.presents.fetch_add(1, std::memory_order_relaxed); break;
        case PresentCount::dxgk215: counters.dxgk215.fetch_add(1, std::memory_order_relaxed); break;
        case PresentCount::dxgk171: counters.dxgk171.fetch_add(1, std::memory_order_relaxed); break;
        case PresentCount::none: break;
    }
}

}  // namespace pexlor::overlay
