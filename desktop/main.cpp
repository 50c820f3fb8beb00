// The Windows entry point of pexlor.exe.
#include <windows.h>

#include "desktop/app/run.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return pexlor::desktop::run_program(); }
