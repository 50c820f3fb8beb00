#pragma once
// A named thread with a chosen stack reservation (std::thread can set neither).
// Joined by join(); a thread never joined is detached when its handle goes.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace pexlor::system {

// The runtime's default thread stack, reserved for every thread of ours.
inline constexpr std::size_t kDefaultThreadStack = 0x200000;

class NamedThread {
public:
    struct Impl;

    NamedThread() = default;
    NamedThread(NamedThread&&) noexcept;
    NamedThread& operator=(NamedThread&&) noexcept;
    ~NamedThread();

    // The error is format_os_error of the system's reason.
    static std::expected<NamedThread, std::string> spawn(std::string name, std::size_t stack_reservation,
                                                         std::function<void()> body);

    bool joinable() const { return impl_ != nullptr; }
    void join();

private:
    explicit NamedThread(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace pexlor::system
