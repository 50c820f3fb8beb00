#pragma once
// The process's one pointer service over Windows and the real data folder
// (system/cursor/win32/cursor_system.cpp; the native build has none). The crash
// handler, the session end and the desktop side all reach the same lock.
#include "system/cursor/cursor_service.hpp"

namespace pexlor::system {

CursorService& system_cursor_service();
// The Windows backend alone, for tests that bring their own data folder.
std::shared_ptr<CursorSystem> windows_cursor_system();

}  // namespace pexlor::system
