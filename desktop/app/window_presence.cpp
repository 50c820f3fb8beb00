/*
 * A small state machine driven by launches, stream events and tick. It reads no clock and starts
 * no timer: the caller passes the time in and uses deadline() to know when to tick.
 */
#include "desktop/app/window_presence.hpp"

namespace pexlor::desktop {

void WindowPresence::launched(Instant now) {
    // A repeated launch leaves a running deadline alone.
    if (state_ != State::none) return;
    state_ = streams_ > 0 ? State::open : State::launching;
    deadline_ = now + kConnectLimit;
}

void WindowPresence::stream_opened() {
    ++streams_;
    // Also a page that outlived a destroy and came back: it is the window again.
    state_ = State::open;
}

void WindowPresence::stream_closed(Instant now) {
    if (streams_ > 0) --streams_;
    if (streams_ == 0 && state_ == State::open) {
        state_ = State::reconnecting;
        deadline_ = now + kReconnectGrace;
    }
}

void WindowPresence::destroyed() { state_ = State::none; }

WindowPresence::Change WindowPresence::tick(Instant now) {
    if ((state_ != State::launching && state_ != State::reconnecting) || now < deadline_) return Change::none;
    const auto change = state_ == State::launching ? Change::connect_failed : Change::close_requested;
    // Cleared before returning, so each expired wait is reported once.
    state_ = State::none;
    return change;
}

std::optional<WindowPresence::Instant> WindowPresence::deadline() const {
    if (state_ == State::launching || state_ == State::reconnecting) return deadline_;
    return std::nullopt;
}

}  // namespace pexlor::desktop
