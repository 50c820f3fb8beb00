#pragma once
// Declarations mingw-w64 10 lacks, from their documented signatures.
#include <windows.h>

extern "C" {
// kernel32, Windows 10 1607. Looked up at run time: older systems lack it.
using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE thread, PCWSTR description);
}

extern "C" {
// user32, Windows 10 1703.
using SetProcessDpiAwarenessContextFunction = BOOL(WINAPI*)(HANDLE context);
}
// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
inline HANDLE per_monitor_aware_v2_context() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)); }

extern "C" {
// user32, Windows 10 1607.
using GetDpiForSystemFunction = UINT(WINAPI*)();
}

// evntprov.h, Windows 8.1: the event-id filter of ENABLE_TRACE_PARAMETERS.
#ifndef EVENT_FILTER_TYPE_EVENT_ID
#define EVENT_FILTER_TYPE_EVENT_ID 0x80000200
#endif
struct EVENT_FILTER_EVENT_ID {
    BOOLEAN FilterIn;
    UCHAR Reserved;
    USHORT Count;
    USHORT Events[ANYSIZE_ARRAY];
};
