// The Windows entry point of pexlor.exe.
#include <windows.h>

#include "desktop/app/run.hpp"

// Ended here, not by returning: the detached threads (bridge, sounds) must not
// meet the static destructors that a return would run.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { ExitProcess(static_cast<UINT>(pexlor::desktop::run_program())); }
