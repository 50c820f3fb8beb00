#pragma once
// What the pointer replacement needs of Windows, in its own words: the
// per-user cursor key (HKEY_CURRENT_USER\Control Panel\Cursors), the scheme
// reload, the session pointer and the figures the pointer size comes from.
// system/cursor/win32/cursor_system.cpp serves it; tests give a fake.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/common/registry_status.hpp"

namespace pexlor::system {

// Windows' own numbers, so the messages can quote them.
inline constexpr std::int32_t kStatusMoreData = 234;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegDword = 4;

// One RegQueryValueExW: its status, the value's type and its size in bytes
// (on ERROR_MORE_DATA the size needed), and the bytes read when a buffer was given.
struct ValueQuery {
    std::int32_t status = kStatusSuccess;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::vector<std::uint8_t> data;
};

// The opened cursor key; closed when it goes.
class CursorKey {
public:
    virtual ~CursorKey() = default;
    // With capacity 0: type and size only (no buffer).
    virtual ValueQuery query_value(std::u16string_view name, std::uint32_t capacity) = 0;
    // RegSetValueExW with the bytes as given.
    virtual std::int32_t set_value(std::u16string_view name, std::uint32_t type,
                                   std::span<const std::uint8_t> data) = 0;
    virtual std::int32_t delete_value(std::u16string_view name) = 0;
};

class CursorSystem {
public:
    virtual ~CursorSystem() = default;
    // RegCreateKeyExW of the cursor key: the key, or the status code.
    virtual std::expected<std::unique_ptr<CursorKey>, std::int32_t> open_cursor_key() = 0;
    // SystemParametersInfoW(SPI_SETCURSORS, 0, null, 0): the thread's error code on failure.
    virtual std::expected<void, std::uint32_t> reload_cursor_scheme() = 0;

    // LoadImageW from the file, then SetSystemCursor(OCR_NORMAL); the handle
    // is destroyed when the second step fails.
    struct SessionCursorError {
        bool loading = false;  // LoadImageW failed, else SetSystemCursor
        std::uint32_t code = 0;
    };
    virtual std::expected<void, SessionCursorError> set_session_cursor(std::string_view path) = 0;
    // The same with a standard arrow in place of a file: the Windows default
    // scheme's arrow file in the system's Cursors folder (LoadCursorFromFileW),
    // or a copy (CopyImage) of the shared OCR_NORMAL image (LoadImageW with
    // LR_SHARED), which after a SetSystemCursor may be the replaced pointer.
    enum class StandardArrow { default_scheme_file, shared_copy };
    virtual std::expected<void, SessionCursorError> set_standard_session_cursor(StandardArrow arrow) = 0;
    // ExpandEnvironmentStringsW: %NAME% replaced by the variable, unknown
    // names kept; the thread's error code on failure.
    virtual std::expected<std::string, std::uint32_t> expand_environment_strings(std::string_view text) = 0;

    // GetDpiForSystem, as reported (0 included).
    virtual std::uint32_t system_dpi() = 0;
    // GetSystemMetrics(SM_CXCURSOR), as reported.
    virtual std::int32_t system_cursor_width() = 0;
};

}  // namespace pexlor::system
