#pragma once
// The tokens that open the settings window: one per opening, good for one
// use within a minute. A token stands on the browser's command line and in
// its history, so it must be worthless once the page has its cookie, whose
// secret is another and never leaves the host's answers.
#include <chrono>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pexlor::desktop {

class LaunchTokens {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kLifetime = std::chrono::seconds(60);

    // A fresh random token, valid from `now`.
    std::expected<std::string, std::string> mint(Clock::time_point now);
    // True once for a minted token not older than kLifetime; the token is spent either way.
    bool redeem(std::string_view token, Clock::time_point now);

private:
    struct Minted {
        std::string token;
        Clock::time_point at;
    };
    std::mutex mutex_;
    std::vector<Minted> minted_;
};

// 32 random bytes from the system's generator, as 64 hex digits.
std::expected<std::string, std::string> make_session_token();

}  // namespace pexlor::desktop
