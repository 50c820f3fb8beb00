// libsodium's Ed25519 and BLAKE2b, the pieces update signatures are made of,
// against the published vectors (RFC 8032 test 1, RFC 7693 appendix A).
#include <sodium.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sodium_test {
namespace {

// The buffer holds one byte for two digits and is cut to the length sodium_hex2bin reports. With a
// null end pointer the call fails when text is left over, so a stray character in a vector is
// recorded as a failure instead of shortening the bytes unnoticed.
std::vector<uint8_t> from_hex(const std::string& hex) {
  std::vector<uint8_t> bytes(hex.size() / 2);
  size_t length = 0;
  EXPECT_EQ(sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, nullptr), 0);
  bytes.resize(length);
  return bytes;
}

std::string to_hex(const uint8_t* bytes, size_t size) {
  // sodium_bin2hex also writes a terminating NUL, hence the extra character that pop_back drops:
  // 32 bytes need 65 characters and give back 64.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

class Sodium : public testing::Test {
 protected:
  // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on failure.
  // Each test calls it again in the same process, so 1 has to pass too.
  void SetUp() override { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(Sodium, Ed25519MatchesTheRfcVector) {
  const auto seed = from_hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};
  ASSERT_EQ(crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data()), 0);
  EXPECT_EQ(to_hex(public_key.data(), public_key.size()),
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");

  std::array<uint8_t, crypto_sign_BYTES> signature{};
  // The vector signs an empty message, so null with length 0 is the whole input. Ed25519
  // signatures use no fresh randomness, which is why fixed bytes can be expected.
  ASSERT_EQ(crypto_sign_detached(signature.data(), nullptr, nullptr, 0, secret_key.data()), 0);
  EXPECT_EQ(to_hex(signature.data(), signature.size()),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25"
            "bf5f0595bbe24655141438e7a100b");
}

TEST_F(Sodium, VerifyRejectsAChangedMessageOrSignature) {
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};
  crypto_sign_keypair(public_key.data(), secret_key.data());
  std::string message = "pexlor 1.1.7";
  auto bytes = [&] { return reinterpret_cast<const uint8_t*>(message.data()); };
  std::array<uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, bytes(), message.size(), secret_key.data());

  EXPECT_EQ(crypto_sign_verify_detached(signature.data(), bytes(), message.size(), public_key.data()), 0);
  // Only the last character changes and the length stays the same, so the refusal must come from
  // the content.
  message.back() = '8';
  EXPECT_NE(crypto_sign_verify_detached(signature.data(), bytes(), message.size(), public_key.data()), 0);
  // The message goes back to its signed text first, leaving the flipped signature bit as the only
  // difference.
  message.back() = '7';
  signature[10] ^= 1;
  EXPECT_NE(crypto_sign_verify_detached(signature.data(), bytes(), message.size(), public_key.data()), 0);
}

TEST_F(Sodium, Blake2b512MatchesTheRfcVector) {
  std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
  const uint8_t abc[] = {'a', 'b', 'c'};
  // The output length is part of BLAKE2b's parameters: 64 bytes ask for BLAKE2b-512, not a longer
  // form of a shorter hash. The null key selects the unkeyed hash.
  ASSERT_EQ(crypto_generichash(hash.data(), hash.size(), abc, sizeof abc, nullptr, 0), 0);
  EXPECT_EQ(to_hex(hash.data(), hash.size()),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc95"
            "18d38aa8dbf1925ab92386edd4009923");
}

}  // namespace
}  // namespace sodium_test
