#pragma once

#include <string>
#include <string_view>

#include "core/store/platform_files.hpp"

namespace pexlor::desktop {

// UTF-8 text as the wide string the Win32 calls take.
inline std::wstring wide(std::string_view text) { return core::platform::native_path(text).wstring(); }

}  // namespace pexlor::desktop
