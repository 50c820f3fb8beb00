#pragma once
// A response body kept in memory up to a cap: room for the announced total
// at once, else doubling but never past the cap, so a body that never ends
// costs the cap and no more.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pexlor::desktop {

class BoundedBody {
public:
    explicit BoundedBody(std::size_t cap) : cap_(cap) {}

    // Room for an announced total, when it is within the cap.
    void expect(std::optional<std::uint64_t> announced);
    bool fits(std::size_t chunk_length) const { return chunk_length <= cap_ - bytes_.size(); }
    // False, keeping nothing of it, when the chunk would pass the cap.
    bool append(std::span<const std::uint8_t> chunk);

    std::size_t size() const { return bytes_.size(); }
    std::size_t capacity() const { return bytes_.capacity(); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::size_t cap_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace pexlor::desktop
