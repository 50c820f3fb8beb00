#include "overlay/ring/win32/ring_key_watch.hpp"

#include <atomic>
#include <expected>
#include <string>

#include "system/common/channel.hpp"
#include "system/common/system_error.hpp"
#include "overlay/ring/ring_keys.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay::win32 {

namespace {

std::atomic<std::uint32_t> HELD_KEYS{0};

LRESULT CALLBACK ring_hook_proc(int code, WPARAM message, LPARAM event) {
    if (code >= 0)
        apply_held_key_change(HELD_KEYS,
                              held_key_change(code, static_cast<std::uint32_t>(message),
                                              reinterpret_cast<const KBDLLHOOKSTRUCT*>(event)->vkCode));
    return CallNextHookEx(nullptr, code, message, event);
}

// The hook thread's answer: its hook, or why there is none.
using HookStarted = std::expected<void, std::string>;

void run_key_watch(HANDLE stop, const system::Sender<HookStarted>& started) {
    // The thread's message queue, before the hook: a keystroke that finds the
    // hook but no queue is passed on without calling it (seen under Wine).
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, ring_hook_proc, nullptr, 0);
    if (hook == nullptr) {
        started.send(std::unexpected(system::last_system_error("SetWindowsHookExW")));
        return;
    }
    started.send({});
    // The system calls the hook from inside the message retrieval.
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &stop, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke != WAIT_OBJECT_0 + 1) break;  // stopped, or the wait failed
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    UnhookWindowsHookEx(hook);  // a failure is ignored
}

}  // namespace

std::optional<RingHook> install_ring_hook() {
    const auto log = pexlor::log::logger("pexlor_overlay::input");
    UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop) {
        log->warn("could not install the keyboard hook: {}", system::last_system_error("CreateEventW"));
        return std::nullopt;
    }
    auto [sender, receiver] = system::make_channel<HookStarted>();
    auto thread = system::NamedThread::spawn("pexlor-key-watch", system::kDefaultThreadStack,
                                     [stop = stop.get(), sender = std::move(sender)] { run_key_watch(stop, sender); });
    if (!thread) {
        log->warn("could not install the keyboard hook: {}", thread.error());
        return std::nullopt;
    }
    // The thread always answers before it can end.
    const auto started = receiver.recv();
    if (!started || !*started) {
        thread->join();
        log->warn("could not install the keyboard hook: {}", started ? started->error() : "no answer");
        return std::nullopt;
    }
    log->info("dynamic-ring keyboard hook installed");
    return RingHook{std::move(*thread), std::move(stop)};
}

void remove_ring_hook(RingHook& hook) {
    HELD_KEYS.store(0, std::memory_order_release);
    SetEvent(hook.stop.get());
    hook.thread.join();
    hook.stop.reset();
    // A key-down that reached the hook before it was gone must not count later.
    HELD_KEYS.store(0, std::memory_order_release);
    pexlor::log::logger("pexlor_overlay::input")->info("dynamic-ring keyboard hook removed");
}

bool RingHookWatch::install() {
    if (!hook_) hook_ = install_ring_hook();
    return hook_.has_value();
}

void RingHookWatch::remove() {
    if (!hook_) return;
    remove_ring_hook(*hook_);
    hook_.reset();
}

std::uint32_t RingHookWatch::held_keys() { return HELD_KEYS.load(std::memory_order_acquire); }

}  // namespace pexlor::overlay::win32
