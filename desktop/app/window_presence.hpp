#pragma once
// Whether the settings window exists, read from its event streams: a browser
// window is not ours to watch, but its page keeps one stream open while it
// lives. The window exists from its launch until its streams have all been
// closed for 2 s (a reload reconnects well within that), or until it fails to
// connect within 30 s.
#include <chrono>
#include <cstddef>
#include <optional>

namespace pexlor::desktop {

class WindowPresence {
public:
    using Instant = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds kConnectLimit{30};
    static constexpr std::chrono::seconds kReconnectGrace{2};

    enum class State { none, launching, open, reconnecting };
    enum class Change { none, close_requested, connect_failed };

    void launched(Instant now);
    void stream_opened();
    void stream_closed(Instant now);
    // The program closed the window itself: no close request follows.
    void destroyed();
    // What a passed deadline means; the window is then gone.
    Change tick(Instant now);

    State state() const { return state_; }
    bool exists() const { return state_ != State::none; }
    std::optional<Instant> deadline() const;

private:
    State state_ = State::none;
    std::size_t streams_ = 0;
    Instant deadline_{};
};

}  // namespace pexlor::desktop
