#pragma once
// The benchmarks' settings window: counts what reaches it without keeping it.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/shell/shell_ports.hpp"

namespace pexlor {

struct CountingApp final : desktop::AppHandle {
    void emit(std::string_view, const nlohmann::json& payload) override { bytes += payload.dump().size(); }
    void emit_text(std::string_view, std::string json_text) override { bytes += json_text.size(); }
    void request_exit(int) override {}
    void spawn_task(std::function<void()>) override {}
    void open_settings_window() override {}
    std::size_t bytes = 0;
};

}  // namespace pexlor
