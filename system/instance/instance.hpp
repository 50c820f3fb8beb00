#pragma once
// One running copy per Windows session: the session's named mutex, and the
// hand-over to the copy that holds it (its tray window opens the settings).
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>

namespace pexlor::system {

inline constexpr std::u16string_view kInstanceMutexName = u"Local\\PexlorSingleInstance";
inline constexpr std::u16string_view kTrayWindowClass = u"PexlorTrayWindow";
inline constexpr std::u16string_view kShowWindowMessage = u"PexlorShowWindow";

using SystemHandle = std::uint64_t;

struct CreatedMutex {
    SystemHandle handle = 0;
    bool already_existed = false;  // the thread's last error was ERROR_ALREADY_EXISTS
};

// What the check and the hand-over need of the system.
class InstancePorts {
public:
    virtual ~InstancePorts() = default;
    // CreateMutexW, owned initially; the error is the system's text.
    virtual std::expected<CreatedMutex, std::string> create_mutex(std::u16string_view name) = 0;
    virtual void close_handle(SystemHandle handle) = 0;
    // A top-level window of the class, 0 when there is none.
    virtual SystemHandle find_window(std::u16string_view window_class) = 0;
    // 0 when the name cannot be registered.
    virtual std::uint32_t register_message(std::u16string_view name) = 0;
    virtual bool post_message(SystemHandle window, std::uint32_t message) = 0;
};

// The session's mutex while this copy owns it; closed when it goes.
class InstanceMutex {
public:
    InstanceMutex(std::shared_ptr<InstancePorts> ports, SystemHandle handle);
    InstanceMutex(InstanceMutex&& other) noexcept;
    InstanceMutex& operator=(InstanceMutex&&) = delete;
    ~InstanceMutex();

private:
    std::shared_ptr<InstancePorts> ports_;
    SystemHandle handle_ = 0;
};

namespace instance_status {
struct Acquired {
    InstanceMutex mutex;
};
struct AlreadyRunning {};
struct Unavailable {};
}  // namespace instance_status

using InstanceStatus =
    std::variant<instance_status::Acquired, instance_status::AlreadyRunning, instance_status::Unavailable>;

// Unavailable (after a warning) when the mutex cannot be made: this copy then runs anyway.
InstanceStatus acquire_single_instance_with(std::shared_ptr<InstancePorts> ports);
// Posts PexlorShowWindow to the running copy's tray window; false when a step fails.
bool activate_running_instance_with(InstancePorts& ports);

// The program's: the Win32 backend (win32/instance.cpp).
std::shared_ptr<InstancePorts> system_instance_ports();

}  // namespace pexlor::system
