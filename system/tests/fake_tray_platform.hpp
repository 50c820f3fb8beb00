/*
 * Answers the tray loop from scripts that a test loads beforehand. The error fields make set-up
 * steps fail, while queues supply the results of adding the icon, choosing from the menu and
 * pumping, front first. An empty queue falls back to success, 0 or a default pump result. The
 * fields have no lock, so a test that runs the loop on another thread must join it before reading
 * them.
 */
#pragma once
// A scripted tray platform: records what the tray loop asks of the system.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "system/tray/tray_ports.hpp"

namespace pexlor::system::testing {

class FakeTrayPlatform final : public TrayPlatform {
public:
    std::expected<void, std::string> find_module() override {
        calls.push_back("module");
        if (module_error) return std::unexpected(*module_error);
        return {};
    }
    std::expected<void, std::uint32_t> register_window_class() override {
        calls.push_back("register class");
        if (class_error) return std::unexpected(*class_error);
        return {};
    }
    std::expected<void, std::string> create_window() override {
        calls.push_back("create window");
        if (window_error) return std::unexpected(*window_error);
        return {};
    }
    void destroy_window() override { calls.push_back("destroy window"); }
    std::uint32_t current_thread_id() override { return 4242; }

    std::optional<TrayIconId> create_icon(const TrayIconPixels& pixels) override {
        // A refused icon uses up no id and leaves no journal entry.
        if (fail_icons) return std::nullopt;
        const TrayIconId id = next_icon++;
        icons[id] = pixels;
        calls.push_back(fmt::format("create icon {}", id));
        return id;
    }
    void destroy_icon(TrayIconId icon) override {
        calls.push_back(fmt::format("destroy icon {}", icon));
        // The pixels stay in `icons` so a test can still inspect them. A set hides a repeated
        // destroy; only `calls` shows it.
        destroyed.insert(icon);
    }

    bool add_icon(std::optional<TrayIconId> icon, std::string_view tip) override {
        calls.push_back(fmt::format("add {} '{}'", icon ? std::to_string(*icon) : "none", tip));
        // With `add_results` holding false then true, the first add fails, the second succeeds,
        // and so do all later ones.
        const bool ok = add_results.empty() ? true : add_results.front();
        if (!add_results.empty()) add_results.pop_front();
        // Adding without an icon leaves `shown` empty, just as a delete does; the "add none" entry
        // tells them apart.
        if (ok) shown = icon;
        return ok;
    }
    bool modify_icon(TrayIconId icon) override {
        calls.push_back(fmt::format("modify {}", icon));
        // The attempt is already journaled, and `shown` keeps the earlier icon.
        if (fail_modify) return false;
        shown = icon;
        return true;
    }
    void delete_icon() override {
        calls.push_back("delete");
        shown.reset();
    }

    std::uint32_t show_menu(std::span<const TrayMenuItem> items) override {
        // Copied, because the span only views items that the caller owns.
        menus.emplace_back(items.begin(), items.end());
        calls.push_back("menu");
        if (menu_choices.empty()) return 0;
        const auto id = menu_choices.front();
        menu_choices.pop_front();
        return id;
    }

    // Runs the next scripted step, if any; a threaded loop polls instead of blocking.
    TrayPumped wait_and_pump() override {
        calls.push_back("wait");
        if (!pumps.empty()) {
            // Moved out and popped before it runs, so a step can safely add further steps to the
            // queue.
            auto step = std::move(pumps.front());
            pumps.pop_front();
            return step();
        }
        // Without the pause an idle threaded loop would spin and flood `calls` with "wait"
        // entries.
        if (threaded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {};
    }

    std::optional<std::string> module_error;
    std::optional<std::uint32_t> class_error;
    std::optional<std::string> window_error;
    bool fail_icons = false;
    bool fail_modify = false;
    bool threaded = false;
    std::deque<bool> add_results;
    std::deque<std::uint32_t> menu_choices;
    std::deque<std::function<TrayPumped()>> pumps;

    std::vector<std::string> calls;
    std::map<TrayIconId, TrayIconPixels> icons;
    std::set<TrayIconId> destroyed;
    std::optional<TrayIconId> shown;
    std::vector<std::vector<TrayMenuItem>> menus;
    TrayIconId next_icon = 1;
};

}  // namespace pexlor::system::testing
