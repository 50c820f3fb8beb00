// SipHash with its rounds as parameters: the published SipHash-2-4 vectors,
// and feeding in pieces gives the one-shot digest.
#include "core/common/siphash.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace pexlor::core {
namespace siphash_test {
namespace {

// SipHash-2-4, key 00 01 .. 0f, message 00 01 .. (n - 1), for n = 0 .. 15.
constexpr std::uint64_t kReference24[] = {
    0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d,
    0xcf2794e0277187b7, 0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137,
    0x93f5f5799a932462, 0x9e0082df0ba9e4b0, 0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7,
    0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee, 0xa129ca6149be45e5,
};

// The 16 key bytes are read as two little-endian words, so byte 00 is the lowest byte of kKey0 and
// 0f the highest of kKey1.
constexpr std::uint64_t kKey0 = 0x0706050403020100;
constexpr std::uint64_t kKey1 = 0x0f0e0d0c0b0a0908;

TEST(SipHash, MatchesTheSipHash24ReferenceVectors) {
    // Lengths 0 to 15 cover an empty message, a lone partial word, one full 8-byte word, and a
    // full word with a tail.
    for (std::size_t length = 0; length < std::size(kReference24); ++length) {
        std::vector<std::uint8_t> message(length);
        std::iota(message.begin(), message.end(), std::uint8_t{0});
        SipHasher hasher(2, 4, kKey0, kKey1);
        hasher.update(message);
        EXPECT_EQ(hasher.finish(), kReference24[length]) << "length " << length;
    }
}

TEST(SipHash, PiecesOfAnySizeGiveTheOneShotDigest) {
    // 61 bytes are seven 8-byte words and a tail of 5, so the digest also depends on the leftover
    // bytes.
    std::vector<std::uint8_t> message(61);
    std::iota(message.begin(), message.end(), std::uint8_t{7});
    const std::uint64_t whole = siphash13(message);
    // Sizes 1, 3 and 7 leave a word unfinished between calls, 8 fits exactly, 9 crosses a boundary
    // each time, and 60 leaves a single byte for the last call.
    for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 60u}) {
        SipHasher hasher(1, 3);
        for (std::size_t at = 0; at < message.size(); at += piece)
            hasher.update(std::span(message).subspan(at, std::min(piece, message.size() - at)));
        EXPECT_EQ(hasher.finish(), whole) << "pieces of " << piece;
    }
}

TEST(SipHash, NumbersAreFedLittleEndian) {
    SipHasher numbers(1, 3);
    numbers.update_u32(0x04030201);
    // The u32 before it leaves four bytes pending, so this number is split across two words.
    numbers.update_u64(0x0c0b0a0908070605);
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(numbers.finish(), siphash13(bytes));
}

}  // namespace
}  // namespace siphash_test
}  // namespace pexlor::core
