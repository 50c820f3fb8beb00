/*
 * Moves the Arrow value between the registry's UTF-16 bytes and UTF-8 text, and sets or puts back
 * the pointer of the running session. Reading, writing and restoring each open the key afresh, and
 * the restore is a read, a comparison with the applied path and then a write. The session
 * functions do not touch the registry value: they try the user's own file first and fall back to a
 * standard arrow. Failures come back as text for the caller to pass on or log.
 */
#include "system/cursor/cursor_registry.hpp"

#include <fmt/format.h>

#include "core/common/utf16.hpp"
#include "core/common/utf8.hpp"
#include "system/common/system_error.hpp"
#include "system/cursor/cursor_log.hpp"

namespace pexlor::system {

namespace {

constexpr std::u16string_view kArrow = u"Arrow";
constexpr int kReadAttempts = 3;

// The caller owns the returned key object, so it goes away when the caller's unique_ptr does.
std::expected<std::unique_ptr<CursorKey>, std::string> open_key(CursorSystem& system) {
    auto key = system.open_cursor_key();
    if (!key) return std::unexpected(fmt::format("could not open the Windows cursor registry key ({})", key.error()));
    return std::move(*key);
}

bool is_string_type(std::uint32_t type) { return type == kRegSz || type == kRegExpandSz; }

std::string unexpected_type(std::uint32_t type) {
    return fmt::format("the cursor value has an unexpected registry type ({})", type);
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace

std::string utf16_value_text(std::span<const std::uint8_t> data) {
    std::u16string units;
    // Testing i + 1 leaves out an odd last byte, and empty data gives empty text. The low byte
    // comes first: 41 00 42 00 00 00 reads as "AB", and whatever follows the zero unit is dropped.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return core::utf16_to_utf8_lossy(units);
}

std::u16string utf16_text(std::string_view text) {
    std::u16string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto scalar = core::decode_utf8_at(text, pos);
        if (!scalar) {
            // A byte that does not decode becomes one U+FFFD and is stepped over here, so
            // malformed text cannot stall the loop.
            out.push_back(u'\uFFFD');
            ++pos;
            continue;
        }
        // Scalars above U+FFFF need a surrogate pair. For U+1F600 the remainder is 0xF600: its
        // upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
        if (*scalar >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((*scalar - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((*scalar - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(*scalar));
        }
    }
    return out;
}

std::vector<std::uint8_t> utf16_value_bytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : utf16_text(text)) {
        bytes.push_back(std::uint8_t(unit & 0xFF));
        bytes.push_back(std::uint8_t(unit >> 8));
    }
    // The two zero bytes are the terminating NUL, so even empty text gives a value of two bytes.
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::expected<std::optional<ArrowValue>, std::string> read_arrow_value(CursorSystem& system) {
    auto key = open_key(system);
    if (!key) return std::unexpected(std::move(key.error()));
    // The size and the data come from two separate queries, and the value may change between them.
    // Another round starts with a fresh size query, so a value that grew once is read in full the
    // next time.
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const ValueQuery size = (*key)->query_value(kArrow, 0);
        if (size.status == kStatusFileNotFound) return std::nullopt;
        if (size.status != kStatusSuccess)
            return std::unexpected(fmt::format("could not query the cursor value size ({})", size.status));
        if (!is_string_type(size.type)) return std::unexpected(unexpected_type(size.type));
        // An empty value may report size 0; asking for at least 2 bytes keeps this from being a
        // second size-only query.
        const ValueQuery read = (*key)->query_value(kArrow, std::max<std::uint32_t>(size.size, 2));
        if (read.status == kStatusMoreData) continue;
        if (read.status != kStatusSuccess)
            return std::unexpected(fmt::format("could not read the cursor value ({})", read.status));
        // The type is checked again because the value may have been rewritten since the size
        // query.
        if (!is_string_type(read.type)) return std::unexpected(unexpected_type(read.type));
        // Taking the smaller of the reported size and the buffer's own length keeps the span
        // inside the buffer.
        const auto data = std::span(read.data).first(std::min<std::size_t>(read.size, read.data.size()));
        return ArrowValue{utf16_value_text(data), read.type};
    }
    return std::unexpected(std::string("the cursor registry value kept changing while it was being read"));
}

std::expected<void, std::string> write_arrow_value(CursorSystem& system, const std::optional<std::string>& text,
                                                   std::uint32_t type) {
    auto key = open_key(system);
    if (!key) return std::unexpected(std::move(key.error()));
    if (text) {
        const auto bytes = utf16_value_bytes(*text);
        if (const auto status = (*key)->set_value(kArrow, type, bytes); status != kStatusSuccess)
            return std::unexpected(fmt::format("could not write the cursor value ({})", status));
        return {};
    }
    const auto status = (*key)->delete_value(kArrow);
    if (status != kStatusSuccess && status != kStatusFileNotFound)
        return std::unexpected(fmt::format("could not delete the cursor value ({})", status));
    return {};
}

// Success also covers the cases where nothing was written, so a caller cannot tell from the result
// whether the value changed. That makes a repeated call harmless: once the old value is back,
// Arrow no longer matches the applied path and is left as it is.
std::expected<void, std::string> restore_arrow_value(CursorSystem& system, const CursorBackup& backup) {
    if (backup.valueName != "Arrow") {
        cursor_log()->warn("cursor backup targets an unsupported value {}; leaving the registry alone",
                           backup.valueName);
        return {};
    }
    auto current = read_arrow_value(system);
    if (!current) return std::unexpected(std::move(current.error()));
    if (!*current || !equal_ignoring_ascii_case((*current)->text, backup.appliedPath)) return {};
    // When Arrow did not exist before, the empty optional makes the write delete the value instead
    // of leaving an empty string behind.
    const auto original = backup.originalExists ? std::optional(backup.originalValue) : std::nullopt;
    return write_arrow_value(system, original, string_value_type(backup.originalType));
}

std::expected<void, std::string> reload_cursor_scheme(CursorSystem& system) {
    if (auto reloaded = system.reload_cursor_scheme(); !reloaded)
        return std::unexpected(
            fmt::format("could not reload the Windows cursor scheme: {}", win32_error_text(reloaded.error())));
    return {};
}

namespace {

// Turns the port's error into text. The name in `loaded` is used just for a failed load, since a
// failed set does not depend on which file was asked for.
std::expected<void, std::string> session_cursor_result(std::expected<void, CursorSystem::SessionCursorError> set,
                                                       std::string_view loaded) {
    if (set) return {};
    const auto text = win32_error_text(set.error().code);
    if (set.error().loading) return std::unexpected(fmt::format("could not load {}: {}", loaded, text));
    return std::unexpected(fmt::format("could not set the session cursor: {}", text));
}

}  // namespace

std::expected<void, std::string> set_session_cursor(CursorSystem& system, const std::string& path) {
    return session_cursor_result(system.set_session_cursor(path), path);
}

std::expected<void, std::string> set_standard_session_cursor(CursorSystem& system) {
    using Arrow = CursorSystem::StandardArrow;
    const auto scheme = system.set_standard_session_cursor(Arrow::default_scheme_file);
    // The shared copy is tried only when the scheme's file could not be loaded. A pointer that
    // loaded but could not be set is reported at once.
    if (scheme || !scheme.error().loading) return session_cursor_result(scheme, "the standard arrow");
    return session_cursor_result(system.set_standard_session_cursor(Arrow::shared_copy), "the standard arrow");
}

std::expected<SessionPointer, std::string> put_back_session_pointer(CursorSystem& system, const CursorBackup& backup) {
    // A value that was present but empty names no file, so it is handled like an absent one and
    // gets the standard arrow.
    if (backup.originalExists && !backup.originalValue.empty()) {
        std::string path = backup.originalValue;
        // In a REG_SZ value percent signs are plain characters, so that text is used unexpanded.
        if (string_value_type(backup.originalType) == kRegExpandSz) {
            auto expanded = system.expand_environment_strings(path);
            if (!expanded)
                return std::unexpected(
                    fmt::format("could not expand {}: {}", path, win32_error_text(expanded.error())));
            path = std::move(*expanded);
        }
        const auto set = system.set_session_cursor(path);
        if (set) return SessionPointer::users_file;
        // A file that is gone or unreadable would otherwise keep every later
        // apply and restore from going past it.
        if (!set.error().loading) return std::unexpected(session_cursor_result(set, path).error());
        cursor_log()->warn("could not load {}: {}; the standard arrow stands in for it", path,
                           win32_error_text(set.error().code));
    }
    if (auto standard = set_standard_session_cursor(system); !standard) return std::unexpected(standard.error());
    return SessionPointer::standard_arrow;
}

}  // namespace pexlor::system
