/*
 * Ties the store's ports to the platform clock, one atomic counter and the environment, in a
 * single set built on first use.
 */
#include "core/store/store_ports.hpp"

#include <atomic>

#include "core/store/platform_files.hpp"

namespace pexlor::core {

namespace {
// Relaxed order is enough: the atomic addition alone keeps two threads from taking the same value.
std::atomic<std::uint64_t> id_counter{0};
}

const StorePorts& system_store_ports() {
    static const StorePorts ports{
        [] { return platform::system_clock_ms(); },
        [] { return id_counter.fetch_add(1, std::memory_order_relaxed); },
        [] { return platform::environment_variable("APPDATA"); },
    };
    return ports;
}

}  // namespace pexlor::core
