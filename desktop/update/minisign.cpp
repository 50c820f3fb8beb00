/*
 * Decodes minisign key and signature files and checks a package against them. Base64 is undone
 * twice: first for the whole text, which is split into lines, then for the key or signature lines,
 * which become binary. Fixed offsets are read out of that binary, so the size checks have to come
 * before them. A failing step returns its own reason, and success means both signatures verified.
 */
#include "desktop/update/minisign.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <sodium.h>

namespace pexlor::desktop {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

std::optional<std::string> from_base64(std::string_view text) {
    // Four characters give three bytes; the extra 3 covers a length that is no multiple of four,
    // and resize then cuts to the real length.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // With an end pointer given, libsodium stops at the first character it cannot read and may
    // still report success, so the end must be compared with the text's own; a trailing newline is
    // refused this way.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

// Lines split at LF, a CR before it dropped; a final empty line is no line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

std::expected<MinisignKey, std::string> read_minisign_key(std::string_view base64_file) {
    const auto file = from_base64(base64_file);
    if (!file) return std::unexpected("the public key is not Base64");
    // The lines are views into file, which has to outlive them.
    const auto lines = lines_of(*file);
    if (lines.size() != 2 || !starts_with(lines[0], kUntrustedPrefix))
        return std::unexpected("the public key is not a minisign public-key file");
    const auto key_line = from_base64(lines[1]);
    // 42 bytes: 2 of algorithm, 8 of key id, 32 of public key.
    if (!key_line || key_line->size() != 42 || !starts_with(*key_line, "Ed"))
        return std::unexpected("the public key's key line is not an Ed25519 key");
    MinisignKey key;
    std::copy_n(bytes_of(*key_line) + 2, 8, key.key_id.begin());
    std::copy_n(bytes_of(*key_line) + 10, 32, key.public_key.begin());
    return key;
}

std::expected<void, std::string> verify_minisign(const MinisignKey& key, std::string_view base64_signature_file,
                                                 std::span<const std::uint8_t> bytes) {
    // Returns 1 when already initialised, so repeated calls pass and only a negative result is a
    // failure.
    if (sodium_init() < 0) return std::unexpected("the signature library could not start");
    const auto file = from_base64(base64_signature_file);
    if (!file) return std::unexpected("the signature is not Base64");
    const auto lines = lines_of(*file);
    if (lines.size() != 4 || !starts_with(lines[0], kUntrustedPrefix) || !starts_with(lines[2], kTrustedPrefix))
        return std::unexpected("the signature is not a minisign signature file");
    const auto signature_line = from_base64(lines[1]);
    const auto global_signature = from_base64(lines[3]);
    // 74 bytes: 2 of algorithm, 8 of key id, 64 of signature.
    if (!signature_line || signature_line->size() != 74 || !global_signature || global_signature->size() != 64)
        return std::unexpected("the signature's lines have the wrong size");

    const std::string_view algorithm(signature_line->data(), 2);
    if (algorithm != "Ed" && algorithm != "ED") return std::unexpected("the signature's algorithm is unknown");
    // The id serves to give a clearer error; a matching one proves nothing until the signature
    // verifies.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), bytes_of(*signature_line) + 2))
        return std::unexpected("the package was signed with another key");
    const unsigned char* signature = bytes_of(*signature_line) + 10;

    bool verified = false;
    if (algorithm == "ED") {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), bytes.data(), bytes.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signature, hash.data(), hash.size(), key.public_key.data()) == 0;
    } else {
        verified = crypto_sign_verify_detached(signature, bytes.data(), bytes.size(), key.public_key.data()) == 0;
    }
    if (!verified) return std::unexpected("the package's signature does not verify");

    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix, so a 20-byte comment makes 84 signed bytes.
    const auto comment = lines[2].substr(kTrustedPrefix.size());
    std::string signed_comment(reinterpret_cast<const char*>(signature), 64);
    signed_comment += comment;
    if (crypto_sign_verify_detached(bytes_of(*global_signature), bytes_of(signed_comment), signed_comment.size(),
                                    key.public_key.data()) != 0)
        return std::unexpected("the signature's trusted comment does not verify");
    return {};
}

}  // namespace pexlor::desktop
