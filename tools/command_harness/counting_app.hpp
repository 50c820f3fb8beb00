#pragma once
// The benchmarks' settings window: counts what reaches it without keeping it.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/host/state_frames.hpp"
#include "desktop/shell/shell_ports.hpp"

namespace pexlor {

struct CountingApp final : desktop::AppHandle {
    void emit(std::string_view, const nlohmann::json& payload) override { bytes += payload.dump().size(); }
    void emit_text(std::string_view, std::string json_text) override { bytes += json_text.size(); }
    // Framed as one open page's stream gets it (what it holds goes by key),
    // or whole, as every snapshot was sent before.
    void emit_state(std::string_view event, std::shared_ptr<const desktop::StateParts> parts) override {
        bytes += whole ? desktop::whole_state_text(*parts).size() : stream.frame(event, *parts).size();
    }
    void request_exit(int) override {}
    void spawn_task(std::function<void()>) override {}
    void open_settings_window() override {}
    std::size_t bytes = 0;
    desktop::StreamProfiles stream;
    bool whole = false;
};

}  // namespace pexlor
