/*
 * Runs the given restore callback at most once on a fatal failure, then hands over to the
 * terminate handler found at installation.
 */
#include "desktop/app/crash_hook.hpp"

#include <atomic>
#include <cstdlib>
#include <exception>

namespace pexlor::desktop {
namespace {

// Set once at start-up, before any other thread exists; read only afterwards.
std::function<void()> g_restore;
std::terminate_handler g_previous_terminate = nullptr;
std::atomic<bool> g_restored{false};

[[noreturn]] void on_terminate() {
    run_crash_restore();
    if (g_previous_terminate != nullptr) g_previous_terminate();
    std::abort();
}

}  // namespace

void run_crash_restore() {
    // The atomic exchange lets one caller through even when two threads fail at once.
    if (g_restored.exchange(true)) return;
    if (g_restore) g_restore();
}

void install_crash_hook(std::function<void()> restore) {
    // Stored before the handlers go in, so a failure right after that finds it.
    g_restore = std::move(restore);
    g_previous_terminate = std::set_terminate(on_terminate);
    install_platform_crash_hook();
}

#ifndef _WIN32
void install_platform_crash_hook() {}
#endif

}  // namespace pexlor::desktop
