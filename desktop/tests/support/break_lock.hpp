#pragma once
// Leaves a lock broken the way a failing holder does: by unwinding through it.
#include <stdexcept>

#include "desktop/common/guarded.hpp"

namespace pexlor::desktop::testing {

template <typename T>
void break_lock(Guarded<T>& guarded) {
    try {
        auto held = guarded.lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

}  // namespace pexlor::desktop::testing
