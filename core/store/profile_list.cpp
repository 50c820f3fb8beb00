/*
 * An atomic counter incremented before reading: concurrent callers get distinct revisions from 1.
 */
#include "core/store/profile_list.hpp"

#include <atomic>

namespace pexlor::core {

std::uint64_t next_profile_list_revision() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace pexlor::core
