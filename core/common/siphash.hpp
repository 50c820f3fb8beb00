#pragma once
// SipHash with the round counts as parameters: the pointer files are named
// and the pointer designs signed with SipHash-1-3 under a zero key, and the
// published SipHash-2-4 vectors check the same code.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pexlor::core {

class SipHasher {
public:
    SipHasher(int compression_rounds, int finalization_rounds, std::uint64_t key0 = 0, std::uint64_t key1 = 0);

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    // Little-endian, as the pointer names and signatures feed their numbers.
    void update_u32(std::uint32_t value);
    void update_u64(std::uint64_t value);
    // The digest of everything fed so far; the hasher is not changed.
    std::uint64_t finish() const;

private:
    void compress(std::uint64_t word);

    int compression_rounds_;
    int finalization_rounds_;
    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;    // bytes not yet making a whole word, low byte first
    std::size_t tail_size_ = 0;
    std::uint64_t length_ = 0;  // every byte fed
};

// SipHash-1-3 with both key words zero.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes);

}  // namespace pexlor::core
