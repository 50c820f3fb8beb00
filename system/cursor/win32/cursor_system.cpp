/*
 * Reads and writes the current user's cursor settings, reloads the cursor scheme and replaces the
 * session's arrow, all through Win32 calls whose failures come back as status or error codes. An
 * opened key object owns its HKEY and answers reads, writes and deletes; the system object that
 * opens it holds no data of its own. The file route and both standard-arrow routes end in one
 * helper, which installs the image and settles who frees it. A single process-wide service is
 * built over this backend on first use.
 */
#include <windows.h>

#include <algorithm>

#include "core/common/utf16.hpp"
#include "core/store/platform_files.hpp"
#include "core/store/store_ports.hpp"
#include "system/cursor/cursor_registry.hpp"
#include "system/cursor/system_cursor.hpp"
#include "system/common/win32/missing_declarations.hpp"

namespace pexlor::system {

namespace {

// Copies the view into the caller's storage so that the text ends in a null, which the registry
// calls need and a view does not promise. The pointer holds only while storage lives unchanged, so
// each caller keeps it as a local beside the call.
const wchar_t* wide_name(std::u16string_view name, std::wstring& storage) {
    storage.assign(name.begin(), name.end());
    return storage.c_str();
}

class RegistryCursorKey final : public CursorKey {
public:
    explicit RegistryCursorKey(HKEY key) : key_(key) {}
    ~RegistryCursorKey() override { RegCloseKey(key_); }
    // A copy would close the same HKEY a second time.
    RegistryCursorKey(const RegistryCursorKey&) = delete;
    RegistryCursorKey& operator=(const RegistryCursorKey&) = delete;

    ValueQuery query_value(std::u16string_view name, std::uint32_t capacity) override {
        std::wstring storage;
        ValueQuery query;
        DWORD type = 0;
        // Goes in as the buffer's size in bytes and comes out as the value's. With capacity 16 and
        // a 10-byte value, data stays 16 bytes long and size says 10, so a reader must go by size,
        // not by data.size().
        DWORD size = capacity;
        if (capacity > 0) query.data.assign(capacity, 0);
        query.status = RegQueryValueExW(key_, wide_name(name, storage), nullptr, &type,
                                        capacity > 0 ? query.data.data() : nullptr, &size);
        query.type = type;
        query.size = size;
        return query;
    }

    std::int32_t set_value(std::u16string_view name, std::uint32_t type, std::span<const std::uint8_t> data) override {
        std::wstring storage;
        // The size is in bytes, and for a string type it has to count the terminating null, which
        // the caller puts into data.
        return RegSetValueExW(key_, wide_name(name, storage), 0, type, data.data(), static_cast<DWORD>(data.size()));
    }

    std::int32_t delete_value(std::u16string_view name) override {
        std::wstring storage;
        return RegDeleteValueW(key_, wide_name(name, storage));
    }

private:
    HKEY key_;
};

class WindowsCursorSystem final : public CursorSystem {
public:
    std::expected<std::unique_ptr<CursorKey>, std::int32_t> open_cursor_key() override {
        HKEY key = nullptr;
        // Opens the key if it exists and creates it if not, so a missing key is no failure.
        // KEY_SET_VALUE covers deleting values as well as writing them.
        const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Cursors", 0, nullptr,
                                               REG_OPTION_NON_VOLATILE,
                                               KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key,
                                               nullptr);
        if (status != ERROR_SUCCESS) return std::unexpected(status);
        return std::make_unique<RegistryCursorKey>(key);
    }

    std::expected<void, std::uint32_t> reload_cursor_scheme() override {
        // Windows reads the scheme from the registry again here, so changed values show only after
        // this call, and a pointer set with SetSystemCursor gives way to the scheme's.
        if (!SystemParametersInfoW(SPI_SETCURSORS, 0, nullptr, 0)) return std::unexpected(GetLastError());
        return {};
    }

    std::expected<void, SessionCursorError> set_session_cursor(std::string_view path) override {
        const auto file = core::platform::native_path(path).wstring();
        // Width and height 0 without LR_DEFAULTSIZE keep the image's own size instead of scaling
        // it to the system's cursor metric.
        return set_arrow(LoadImageW(nullptr, file.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE));
    }

    std::expected<void, SessionCursorError> set_standard_session_cursor(StandardArrow arrow) override {
        if (arrow == StandardArrow::default_scheme_file) {
            wchar_t folder[MAX_PATH];
            // Gives the shared Windows folder even in a terminal session, where
            // GetWindowsDirectoryW may name a per-user one.
            const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
            // On success length leaves out the null, so it is below MAX_PATH; a larger figure
            // means the folder did not fit and the buffer holds no usable path.
            if (length == 0 || length >= MAX_PATH) return std::unexpected(SessionCursorError{true, GetLastError()});
            const std::wstring file = std::wstring(folder, length) + L"\\Cursors\\aero_arrow.cur";
            return set_arrow(LoadCursorFromFileW(file.c_str()));
        }
        // The shared image is never ours to hand over: SetSystemCursor
        // destroys what it is given, so it gets a copy.
        const HANDLE shared =
            LoadImageW(nullptr, MAKEINTRESOURCEW(kNormalArrow), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
        if (shared == nullptr) return std::unexpected(SessionCursorError{true, GetLastError()});
        // Sizes of 0 keep the shared image's size. A failed copy is null, which set_arrow reports
        // as a loading failure.
        return set_arrow(CopyImage(shared, IMAGE_CURSOR, 0, 0, 0));
    }

    std::expected<std::string, std::uint32_t> expand_environment_strings(std::string_view text) override {
        const std::u16string units = utf16_text(text);
        const std::wstring wide(units.begin(), units.end());
        std::wstring expanded(std::max<std::size_t>(wide.size() + 1, 260), L'\0');
        // A variable may grow between the two calls: ask again while the answer is larger.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The count includes the terminating null: a result of 6 characters gives needed 7,
            // and the copy below takes the first 6.
            const DWORD needed = ExpandEnvironmentStringsW(wide.c_str(), expanded.data(), DWORD(expanded.size()));
            if (needed == 0) return std::unexpected(GetLastError());
            if (needed <= expanded.size()) {
                const std::u16string out(expanded.begin(), expanded.begin() + (needed - 1));
                return core::utf16_to_utf8_lossy(out);
            }
            // Grown to just what was asked for. After three answers that were all too large for
            // the buffer the function gives up with an error instead of looping on.
            expanded.assign(needed, L'\0');
        }
        return std::unexpected(ERROR_INSUFFICIENT_BUFFER);
    }

    std::uint32_t system_dpi() override {
        // Looked up by name: older systems lack it.
        const HMODULE user32 = GetModuleHandleW(L"user32.dll");
        const auto get_dpi = user32 ? reinterpret_cast<GetDpiForSystemFunction>(
                                          reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForSystem")))
                                    : nullptr;
        // 0 also stands for a function that was not found, so a caller needs its own fallback
        // before calculating with it.
        return get_dpi != nullptr ? get_dpi() : 0;
    }

    std::int32_t system_cursor_width() override { return GetSystemMetrics(SM_CXCURSOR); }

private:
    static constexpr WORD kNormalArrow = 32512;  // OCR_NORMAL

    // Takes over the handle in every case: it is passed to the system on success and destroyed on
    // failure, so callers must not touch it afterwards.
    static std::expected<void, SessionCursorError> set_arrow(HANDLE image) {
        if (image == nullptr) return std::unexpected(SessionCursorError{true, GetLastError()});
        const HCURSOR cursor = static_cast<HCURSOR>(image);
        if (!SetSystemCursor(cursor, kNormalArrow)) {
            // Saved first, because DestroyCursor may overwrite the thread's last error.
            const DWORD code = GetLastError();
            DestroyCursor(cursor);
            return std::unexpected(SessionCursorError{false, code});
        }
        return {};  // the system owns the handle now
    }
};

}  // namespace

std::shared_ptr<CursorSystem> windows_cursor_system() { return std::make_shared<WindowsCursorSystem>(); }

CursorService& system_cursor_service() {
    // Built on the first call; when several threads arrive together, one constructs it and the
    // others wait.
    static CursorService service(windows_cursor_system(), core::system_store_ports());
    return service;
}

}  // namespace pexlor::system
