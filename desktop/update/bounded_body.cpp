/*
 * Collects a body chunk by chunk, holding its size at or below the cap.
 */
#include "desktop/update/bounded_body.hpp"

#include <algorithm>

namespace pexlor::desktop {

void BoundedBody::expect(std::optional<std::uint64_t> announced) {
    if (announced && *announced <= cap_) bytes_.reserve(static_cast<std::size_t>(*announced));
}

bool BoundedBody::append(std::span<const std::uint8_t> chunk) {
    if (!fits(chunk.size())) return false;
    // Cannot wrap, since fits has passed; with cap 100 and 60 bytes held in 60, a 10-byte chunk
    // reserves 100, not 120.
    const std::size_t needed = bytes_.size() + chunk.size();
    // The vector's own growth would double past the cap.
    if (needed > bytes_.capacity()) bytes_.reserve(std::min(std::max(needed, bytes_.capacity() * 2), cap_));
    bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
    return true;
}

}  // namespace pexlor::desktop
