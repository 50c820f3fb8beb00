#pragma once
// The main thread's loop: tasks posted from any thread run here one at a
// time, in order, so window lookup, launch and every command never race. It
// runs with or without a window.
#include <chrono>
#include <functional>
#include <optional>

#include "system/common/channel.hpp"

namespace pexlor::desktop {

class TaskLoop {
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;
    // Called after each wake; gives the next instant it wants to be called at.
    using Timer = std::function<std::optional<Clock::time_point>(Clock::time_point now)>;

    TaskLoop();

    // Thread-safe; false once the loop has ended (the task is dropped).
    bool post(Task task) const;
    // Runs until quit(); gives quit's code.
    int run(const Timer& timer = {});
    // From a task: the loop ends after the task, later tasks are dropped.
    void quit(int code);
    bool quitting() const { return exit_code_.has_value(); }

private:
    system::Sender<Task> sender_;
    system::Receiver<Task> receiver_;
    std::optional<int> exit_code_;
};

}  // namespace pexlor::desktop
