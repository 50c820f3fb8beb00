// The native build serves tests: the program's services there have no
// system dialogs and no start-with-Windows entry.
#ifndef _WIN32
#include "desktop/app/program_services.hpp"

namespace pexlor::desktop {

std::unique_ptr<FileDialogs> make_native_file_dialogs() { return std::make_unique<NoFileDialogs>(); }

std::expected<void, std::string> ProgramServices::set_autostart(bool) {
    return std::unexpected(std::string("start with Windows is not part of this build"));
}

}  // namespace pexlor::desktop
#endif
