/*
 * Mints random tokens and lets each be redeemed once within kLifetime. Minting records the token
 * with its time and redeeming erases it; both also drop expired entries, under one mutex, so
 * unused tokens do not pile up.
 */
#include "desktop/host/launch_tokens.hpp"

#include <array>

#include "desktop/host/request_rules.hpp"
#include "desktop/common/system_random.hpp"

namespace pexlor::desktop {

std::expected<std::string, std::string> LaunchTokens::mint(Clock::time_point now) {
    auto token = make_session_token();
    // The token is made before the lock is taken, and a failure records nothing.
    if (!token) return token;
    std::lock_guard lock(mutex_);
    std::erase_if(minted_, [&](const Minted& old) { return now - old.at > kLifetime; });
    minted_.push_back({*token, now});
    return token;
}

bool LaunchTokens::redeem(std::string_view token, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    bool valid = false;
    // Every entry is compared, so the time taken tells nothing of a match.
    std::erase_if(minted_, [&](const Minted& old) {
        const bool matches = constant_time_equal(old.token, token);
        // An age of exactly kLifetime still counts. A time before minting does not, though the
        // matching entry is erased all the same.
        valid = valid || (matches && now - old.at <= kLifetime && now >= old.at);
        return matches || now - old.at > kLifetime;
    });
    return valid;
}

std::expected<std::string, std::string> make_session_token() {
    std::array<unsigned char, 32> bytes{};
    if (auto filled = fill_system_random(bytes); !filled) return std::unexpected(filled.error());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (const auto byte : bytes) {
        // High digit first: 0xA7 becomes "a7".
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

}  // namespace pexlor::desktop
