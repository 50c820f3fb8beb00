#pragma once
// A pointer service that keeps what it was asked to apply and can be told to fail.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/shell/shell_ports.hpp"

namespace pexlor::desktop::testing {

// Records its applies and restores; `active` follows them unless a failure is set.
class FakePointer final : public PointerPort {
public:
    bool custom_cursor_active() override { return active; }
    std::expected<void, std::string> apply_custom_cursor(const system::CursorPayload& payload) override {
        applied.push_back(payload);
        if (on_apply) on_apply();
        if (apply_error) return std::unexpected(*apply_error);
        active = true;
        return {};
    }
    std::expected<bool, std::string> restore_system_cursor() override {
        ++restores;
        if (on_restore) on_restore();
        if (restore_error) return std::unexpected(*restore_error);
        const bool was = active;
        active = false;
        return was;
    }
    system::CursorMetrics read_cursor_metrics() override { return metrics; }

    std::atomic<bool> active = false;
    std::vector<system::CursorPayload> applied;
    std::atomic<int> restores = 0;
    std::optional<std::string> apply_error, restore_error;
    std::function<void()> on_apply;  // runs inside the apply, before it finishes
    std::function<void()> on_restore;  // runs inside the restore, before it finishes
    system::CursorMetrics metrics;
};

}  // namespace pexlor::desktop::testing
