/*
 * Runs the crash restore when an exception goes unhandled, then hands it on to the filter that was
 * installed before, if there was one.
 */
#include <windows.h>

#include "desktop/app/crash_hook.hpp"

namespace pexlor::desktop {
namespace {

LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
    run_crash_restore();
    return g_previous_filter != nullptr ? g_previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void install_platform_crash_hook() { g_previous_filter = SetUnhandledExceptionFilter(on_unhandled_exception); }

}  // namespace pexlor::desktop
