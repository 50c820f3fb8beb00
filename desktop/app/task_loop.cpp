#include "desktop/app/task_loop.hpp"

namespace pexlor::desktop {

TaskLoop::TaskLoop() {
    auto [sender, receiver] = system::make_channel<Task>();
    sender_ = std::move(sender);
    receiver_ = std::move(receiver);
}

bool TaskLoop::post(Task task) const { return sender_.send(std::move(task)); }

int TaskLoop::run(const Timer& timer) {
    auto next = timer ? timer(Clock::now()) : std::nullopt;
    while (!exit_code_) {
        // The loop holds a sender of its own, so a wait ends only by a task or the deadline.
        const auto deadline = next.value_or(Clock::now() + std::chrono::hours(1));
        if (auto task = receiver_.recv_until(deadline)) (*task)();
        if (timer && !exit_code_) next = timer(Clock::now());
    }
    // Closing the receiver makes later posts fail instead of queueing forever.
    receiver_ = system::Receiver<Task>();
    return *exit_code_;
}

void TaskLoop::quit(int code) {
    if (!exit_code_) exit_code_ = code;
}

}  // namespace pexlor::desktop
