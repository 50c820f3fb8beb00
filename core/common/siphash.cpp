/*
 * Computes SipHash over input that may arrive in pieces. The constructor mixes the key into four
 * state words, update gathers bytes into little-endian 64-bit words and compresses each full one,
 * and finish closes a copy of the state. Because leftover bytes wait in the tail between calls,
 * only the order of the bytes matters and not how they are split over calls.
 */
#include "core/common/siphash.hpp"

#include <bit>

namespace pexlor::core {

namespace {

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
};

}  // namespace

SipHasher::SipHasher(int compression_rounds, int finalization_rounds, std::uint64_t key0, std::uint64_t key1)
    : compression_rounds_(compression_rounds),
      finalization_rounds_(finalization_rounds),
      v0_(key0 ^ 0x736f6d6570736575ULL),
      v1_(key1 ^ 0x646f72616e646f6dULL),
      v2_(key0 ^ 0x6c7967656e657261ULL),
      v3_(key1 ^ 0x7465646279746573ULL) {}

void SipHasher::compress(std::uint64_t word) {
    State state{v0_, v1_, v2_, v3_};
    state.v3 ^= word;
    for (int i = 0; i < compression_rounds_; ++i) state.round();
    state.v0 ^= word;
    v0_ = state.v0, v1_ = state.v1, v2_ = state.v2, v3_ = state.v3;
}

// Works in three steps: top up a tail left by an earlier call, take whole words straight from the
// input, then store the rest. The middle loop relies on the tail being empty whenever input
// remains after the first.
void SipHasher::update(std::span<const std::uint8_t> bytes) {
    length_ += bytes.size();
    std::size_t at = 0;
    while (tail_size_ != 0 && at < bytes.size()) {
        tail_ |= std::uint64_t(bytes[at++]) << (8 * tail_size_);
        if (++tail_size_ == 8) {
            compress(tail_);
            tail_ = 0, tail_size_ = 0;
        }
    }
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[at + i];
        compress(word);
    }
    // At most seven bytes are left here, so the tail never holds a full word between calls.
    for (; at < bytes.size(); ++at) tail_ |= std::uint64_t(bytes[at]) << (8 * tail_size_++);
}

void SipHasher::update(std::string_view bytes) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void SipHasher::update_u32(std::uint32_t value) {
    const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                   std::uint8_t(value >> 24)};
    update(bytes);
}

void SipHasher::update_u64(std::uint64_t value) {
    std::uint8_t bytes[8];
    // Shifting fixes the byte order whatever the host's own is, so digests agree between machines.
    for (int i = 0; i < 8; ++i) bytes[i] = std::uint8_t(value >> (8 * i));
    update(bytes);
}

std::uint64_t SipHasher::finish() const {
    State state{v0_, v1_, v2_, v3_};
    // The tail fills at most the low seven bytes, leaving the top one for the length modulo 256.
    // After nine bytes the tail holds one byte and the top byte is 9.
    const std::uint64_t last = tail_ | (length_ << 56);
    state.v3 ^= last;
    for (int i = 0; i < compression_rounds_; ++i) state.round();
    state.v0 ^= last;
    state.v2 ^= 0xff;
    for (int i = 0; i < finalization_rounds_; ++i) state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
    SipHasher hasher(1, 3);
    hasher.update(bytes);
    return hasher.finish();
}

}  // namespace pexlor::core
