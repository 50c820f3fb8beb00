#pragma once
// minisign public keys and signatures, as the update configuration and the
// release description carry them: the Base64 text of the whole file.
// Ed25519 through libsodium; "Ed" signs the bytes, "ED" their BLAKE2b-512
// hash. Both the signature and the global signature over it and the trusted
// comment must verify.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace pexlor::desktop {

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

// The Base64 text of a public-key file: an untrusted comment line, then the key line.
std::expected<MinisignKey, std::string> read_minisign_key(std::string_view base64_file);

// The Base64 text of a signature file, checked against `bytes`.
std::expected<void, std::string> verify_minisign(const MinisignKey& key, std::string_view base64_signature_file,
                                                 std::span<const std::uint8_t> bytes);

}  // namespace pexlor::desktop
