/*
 * Runs a function on a Win32 thread with a given name and stack reservation. spawn packs the name
 * and the body into a heap object, which thread_main takes over, so neither depends on the
 * caller's stack. The Impl holds just the thread's handle: dropping it lets the thread run on, and
 * join waits for the thread before dropping it.
 */
#include "system/common/named_thread.hpp"

#include <windows.h>

#include "core/common/utf16.hpp"
#include "system/common/system_error.hpp"
#include "system/common/win32/missing_declarations.hpp"

namespace pexlor::system {

struct NamedThread::Impl {
    HANDLE thread = nullptr;
    ~Impl() {
        if (thread != nullptr) CloseHandle(thread);
    }
};

namespace {

struct Start {
    std::string name;
    std::function<void()> body;
};

DWORD WINAPI thread_main(void* raw) {
    std::unique_ptr<Start> start(static_cast<Start*>(raw));
    // The naming function is looked up at run time, and a system without it still runs the body,
    // only unnamed. kernel32 stays loaded for the life of the process, so no reference to it is
    // taken.
    if (auto kernel = GetModuleHandleW(L"kernel32.dll")) {
        auto describe = reinterpret_cast<SetThreadDescriptionFunction>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
        if (describe != nullptr) describe(GetCurrentThread(), core::utf8_to_wide(start->name).c_str());
    }
    start->body();
    return 0;
}

}  // namespace

NamedThread::NamedThread(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NamedThread::NamedThread(NamedThread&&) noexcept = default;
NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
    // Replacing the Impl closes the old handle, so a thread held until now carries on detached.
    impl_ = std::move(other.impl_);
    return *this;
}
NamedThread::~NamedThread() = default;  // closing the handle detaches

std::expected<NamedThread, std::string> NamedThread::spawn(std::string name, std::size_t stack_reservation,
                                                           std::function<void()> body) {
    auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
    auto impl = std::make_unique<Impl>();
    // Without the reservation flag the size would set the memory committed at the start and not
    // the address space reserved.
    impl->thread = CreateThread(nullptr, stack_reservation, thread_main, start.get(),
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (impl->thread == nullptr) {
        // Read before the message lookup, whose own system calls could replace the last error.
        const DWORD code = GetLastError();
        return std::unexpected(format_os_error(system_message(hresult_from_win32(code)), static_cast<int>(code)));
    }
    start.release();  // the thread owns it now
    return NamedThread(std::move(impl));
}

void NamedThread::join() {
    // An empty, moved-from or already joined object returns at once.
    if (!impl_) return;
    WaitForSingleObject(impl_->thread, INFINITE);
    impl_.reset();
}

}  // namespace pexlor::system
