#pragma once
// Declarations mingw-w64 10 lacks, from their documented signatures.
#include <windows.h>

extern "C" {
// kernel32, Windows 10 1607. Looked up at run time: older systems lack it.
using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE thread, PCWSTR description);
}
