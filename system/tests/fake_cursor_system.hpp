/*
 * Lets tests of the cursor code run without touching the real registry or pointer. A test fills
 * `values`, `environment` and the failure fields, runs the code under test, then reads `calls` and
 * `values`. Keys opened from the system hold no data of their own: they work on the `values` map
 * of the system that made them, so what one key sets another sees. Changing calls and text
 * expansion journal themselves before the injected failure is checked, so a failed attempt still
 * shows in `calls`. Opening a key and querying a value leave no entry.
 */
#pragma once
// An in-memory cursor key and pointer calls that behave as Windows' do, with
// a journal of the calls and failures to inject.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "system/cursor/cursor_registry.hpp"
#include "system/cursor/cursor_system.hpp"

namespace pexlor::system::testing {

struct RegistryValue {
    std::uint32_t type = kRegSz;
    std::vector<std::uint8_t> data;
};

inline RegistryValue string_value(std::string_view text, std::uint32_t type = kRegSz) {
    return {type, utf16_value_bytes(text)};
}

class FakeCursorSystem final : public CursorSystem {
public:
    std::map<std::u16string, RegistryValue> values;
    // A "set" entry holds only the text written, not the value's name or type; check `values` for
    // those.
    std::vector<std::string> calls;

    std::optional<std::int32_t> open_failure;
    std::optional<std::int32_t> set_failure;
    std::optional<std::int32_t> delete_failure;
    std::optional<std::int32_t> read_failure;  // the second query, with a buffer
    std::optional<std::uint32_t> reload_failure;
    std::optional<SessionCursorError> session_failure;
    std::optional<SessionCursorError> scheme_arrow_failure;  // the default scheme's file
    std::optional<SessionCursorError> shared_arrow_failure;  // the copy of the shared image
    std::optional<std::uint32_t> expand_failure;
    std::map<std::string, std::string> environment{{"SystemRoot", "C:\\Windows"}};
    int growing_reads = 0;  // reads that find the value grown since its size was asked
    int reads_before_failure = -1;  // with read_failure: buffered reads that still succeed
    // Called with each journal entry as it is made, to change the world mid-way.
    std::function<void(const std::string&)> on_call;
    std::uint32_t dpi = 96;
    std::int32_t cursor_width = 32;

    // nullopt means the value is missing, which keeps a deleted value apart from one that is
    // present but empty.
    std::optional<std::string> arrow() const {
        const auto found = values.find(u"Arrow");
        if (found == values.end()) return std::nullopt;
        return utf16_value_text(found->second.data);
    }
    std::optional<std::uint32_t> arrow_type() const {
        const auto found = values.find(u"Arrow");
        return found == values.end() ? std::nullopt : std::optional(found->second.type);
    }

    // The key keeps a reference to this object, so it must not outlive it.
    std::expected<std::unique_ptr<CursorKey>, std::int32_t> open_cursor_key() override {
        if (open_failure) return std::unexpected(*open_failure);
        return std::make_unique<Key>(*this);
    }
    std::expected<void, std::uint32_t> reload_cursor_scheme() override {
        record("reload");
        if (reload_failure) return std::unexpected(*reload_failure);
        return {};
    }
    std::expected<void, SessionCursorError> set_session_cursor(std::string_view path) override {
        record("session " + std::string(path));
        if (session_failure) return std::unexpected(*session_failure);
        return {};
    }
    std::expected<void, SessionCursorError> set_standard_session_cursor(StandardArrow arrow) override {
        const bool scheme = arrow == StandardArrow::default_scheme_file;
        record(scheme ? "session default scheme arrow" : "session copy of the shared arrow");
        // Each arrow has its own failure, so a test can make one fail and let the other succeed.
        if (const auto& failure = scheme ? scheme_arrow_failure : shared_arrow_failure) return std::unexpected(*failure);
        return {};
    }
    // %NAME% from `environment`; an unknown name stays as written, as Windows keeps it.
    std::expected<std::string, std::uint32_t> expand_environment_strings(std::string_view text) override {
        record("expand " + std::string(text));
        if (expand_failure) return std::unexpected(*expand_failure);
        std::string out;
        std::size_t at = 0;
        while (at < text.size()) {
            const auto open = text.find('%', at);
            // With no opening percent sign, `open + 1` would wrap round to 0 and search from the
            // start again, so npos is passed on instead.
            const auto close = open == std::string_view::npos ? open : text.find('%', open + 1);
            if (close == std::string_view::npos) break;
            out.append(text.substr(at, open - at));
            // Names match by exact case, so a test must spell them as they stand in `environment`.
            const auto found = environment.find(std::string(text.substr(open + 1, close - open - 1)));
            if (found != environment.end()) {
                out += found->second;
                at = close + 1;
            } else {
                out.append(text.substr(open, close - open));
                // The closing percent sign is not consumed, since it may open the next name:
                // "%NOPE%SystemRoot%" first gives "%NOPE", then finds SystemRoot and ends as
                // "%NOPEC:\Windows".
                at = close;
            }
        }
        // Copies what follows the last closed pair, a lone percent sign included: "100%" comes out
        // unchanged.
        out.append(text.substr(std::min(at, text.size())));
        return out;
    }
    std::uint32_t system_dpi() override { return dpi; }
    std::int32_t system_cursor_width() override { return cursor_width; }

private:
    void record(std::string call) {
        calls.push_back(call);
        // The hook runs after the entry is stored and before the caller looks at its failure
        // field, so it can still make this very call fail. It gets the local string, not the
        // vector's element, which could move if the hook causes more entries.
        if (on_call) on_call(call);
    }

    class Key final : public CursorKey {
    public:
        explicit Key(FakeCursorSystem& system) : system_(system) {}
        // Follows the two-step registry read: capacity 0 asks for type and size only, and a second
        // call brings the buffer. The injected read trouble applies to that second call alone.
        ValueQuery query_value(std::u16string_view name, std::uint32_t capacity) override {
            const auto found = system_.values.find(std::u16string(name));
            if (found == system_.values.end()) return {kStatusFileNotFound};
            const auto& value = found->second;
            const auto size = static_cast<std::uint32_t>(value.data.size());
            if (capacity == 0) return {kStatusSuccess, value.type, size, {}};
            // With `reads_before_failure` at 2, two buffered reads pass and the third fails; at 0
            // or the default -1 the first one fails. The count moves only while `read_failure` is
            // set.
            if (system_.read_failure && system_.reads_before_failure-- <= 0) return {*system_.read_failure};
            if (system_.growing_reads > 0) {
                --system_.growing_reads;
                // The stored value does not change; only the reported size grows by one UTF-16
                // unit. With 6 bytes stored and `growing_reads` at 1, the first read reports 8,
                // and a retry with 8 succeeds.
                return {kStatusMoreData, value.type, size + 2, {}};
            }
            if (capacity < size) return {kStatusMoreData, value.type, size, {}};
            ValueQuery query{kStatusSuccess, value.type, size, value.data};
            // The data comes back as long as the buffer, with zeros after the value, so callers
            // must cut it at `size`.
            query.data.resize(capacity, 0);
            return query;
        }
        std::int32_t set_value(std::u16string_view name, std::uint32_t type,
                               std::span<const std::uint8_t> data) override {
            system_.record("set " + utf16_value_text(data));
            if (system_.set_failure) return *system_.set_failure;
            system_.values[std::u16string(name)] = {type, {data.begin(), data.end()}};
            return kStatusSuccess;
        }
        std::int32_t delete_value(std::u16string_view name) override {
            system_.record("delete");
            if (system_.delete_failure) return *system_.delete_failure;
            // `erase` returns how many entries it removed, so deleting a missing value reports not
            // found.
            return system_.values.erase(std::u16string(name)) ? kStatusSuccess : kStatusFileNotFound;
        }

    private:
        FakeCursorSystem& system_;
    };
};

}  // namespace pexlor::system::testing
