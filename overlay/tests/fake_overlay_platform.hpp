/*
 * Runs the overlay loop with no real windows, hotkeys or waiting. FakePlatform hands out the
 * fakes, and it, its windows and its hotkeys write to one Journal, so a test can check the order
 * of calls across them. The loop's wait is the hinge: wait_for_messages moves the clock on by step
 * and then runs on_wait, where a test can change things before the next pump_messages takes a
 * scripted entry. The journal must outlive the windows, since their destructors still write to it.
 */
#pragma once
// A scripted overlay platform: records what the loop asks of the system.
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "overlay/platform/overlay_ports.hpp"

namespace pexlor::overlay::testing {

struct Journal {
    std::vector<std::string> calls;
};

struct Present {
    std::int32_t x, y;
    std::uint32_t width, height;
    std::vector<std::uint8_t> bgra;
};

class FakeWindow final : public LayeredWindowPort {
public:
    FakeWindow(Journal& journal, std::string name, WindowHandle handle) : journal_(journal), name_(std::move(name)), handle_(handle) {}
    ~FakeWindow() override { journal_.calls.push_back("destroy " + name_); }
    std::expected<void, std::string> present(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> bgra) override {
        journal_.calls.push_back("present " + name_);
        // With outcomes "x." the first present fails and the second succeeds. A failing present is
        // still journalled, but it leaves presents and visible as they were.
        if (!outcomes.empty()) {
            const bool fails = outcomes.front() == 'x';
            outcomes.erase(0, 1);
            if (fails) return std::unexpected(std::string("UpdateLayeredWindow: failed (0x80004005)"));
        }
        // Copies the pixels out of the span, so a recorded present keeps its picture after the
        // caller reuses the buffer.
        presents.push_back({x, y, width, height, {bgra.begin(), bgra.end()}});
        visible = true;
        return {};
    }
    void hide() override {
        // Hiding a window that is not visible leaves no journal entry, so the journal shows real
        // changes and not repeated requests.
        if (visible) journal_.calls.push_back("hide " + name_);
        visible = false;
    }
    WindowHandle handle() const override { return handle_; }

    std::vector<Present> presents;  // the ones that succeeded
    bool visible = false;
    // One letter for each present from now on, 'x' failing and '.' not;
    // once they are used up every present succeeds.
    std::string outcomes;

private:
    Journal& journal_;
    std::string name_;
    WindowHandle handle_;
};

// Journals "register <id> mods 0x<m> vk 0x<k>"; refuses what another app holds.
class FakeHotkeys final : public HotkeyService {
public:
    explicit FakeHotkeys(Journal& journal) : journal_(journal) {}
    bool register_hotkey(WindowHandle window, std::int32_t id, std::uint32_t modifiers, std::uint32_t key) override {
        // Noted before the checks below, so a window whose registration was refused is in the set
        // too.
        windows.insert(window);
        if (taken_by_others.contains({modifiers, key})) return false;
        // As Windows: a combination held under another id is refused.
        for (const auto& [other, combination] : held)
            if (other != id && combination == std::pair{modifiers, key}) return false;
        journal_.calls.push_back(fmt::format("register {} mods {:#x} vk {:#x}", id, modifiers, key));
        registered.insert(id);
        held[id] = {modifiers, key};
        return true;
    }
    void unregister(WindowHandle, std::int32_t id) override {
        // Journalled even when the id is not held; the two erases then do nothing.
        journal_.calls.push_back("unregister " + std::to_string(id));
        registered.erase(id);
        held.erase(id);
    }
    std::set<std::pair<std::uint32_t, std::uint32_t>> taken_by_others;  // (modifiers, key)
    std::set<std::int32_t> registered;
    std::map<std::int32_t, std::pair<std::uint32_t, std::uint32_t>> held;  // id -> (modifiers, key)
    std::set<WindowHandle> windows;  // every window registered on

private:
    Journal& journal_;
};

class FakeKeyWatch final : public RingKeyWatch {
public:
    bool install() override {
        ++installs;
        return install_succeeds;
    }
    void remove() override { ++removals; }
    std::uint32_t held_keys() override { return held; }
    int installs = 0, removals = 0;
    bool install_succeeds = true;
    std::uint32_t held = 0;
};

class FakePlatform final : public OverlayPlatform {
public:
    void set_dpi_awareness() override { journal.calls.push_back("dpi"); }
    std::expected<std::unique_ptr<LayeredWindowPort>, std::string> create_window(OverlayWindowKind kind) override {
        // Indexed by the enum's value, so the order here must follow OverlayWindowKind, and a new
        // kind needs a name at its place.
        static const char* names[] = {"crosshair", "alert", "audio", "status"};
        const std::string name = names[static_cast<int>(kind)];
        // A window told to fail leaves no "create" entry and no pointer in windows.
        if (failing_window == name) return std::unexpected(std::string("CreateWindowExW: failed (0x80004005)"));
        journal.calls.push_back("create " + name);
        // The kind's number plus one: crosshair gets 1 and status gets 4, so no window has handle
        // 0.
        auto window = std::make_unique<FakeWindow>(journal, name, static_cast<WindowHandle>(static_cast<int>(kind) + 1));
        // The caller owns the window, so this pointer is good only while the caller keeps it;
        // creating the same kind again replaces it.
        windows[name] = window.get();
        return std::unique_ptr<LayeredWindowPort>(std::move(window));
    }
    std::uint32_t current_thread_id() override { return 4242; }
    void wait_for_messages(std::optional<std::chrono::milliseconds> timeout) override {
        journal.calls.push_back(timeout ? "wait " + std::to_string(timeout->count()) : std::string("wait infinite"));
        waits.push_back(timeout);
        // The step is the same whatever the timeout: by default an infinite wait and a wait of 500
        // ms both move the clock by 16 ms. The clock moves before on_wait, so the callback sees
        // the new time.
        clock += step;
        if (on_wait) on_wait();
    }
    PumpedMessages pump_messages() override {
        journal.calls.push_back("pump");
        // An empty script gives default messages, so the loop can go on pumping after the scripted
        // ones are used up.
        if (scripted.empty()) return {};
        auto next = scripted.front();
        scripted.pop_front();
        return next;
    }
    ScreenSize screen_size() override { return screen; }
    WorkArea work_area() override { return area; }
    std::uint32_t system_dpi() override { return dpi; }
    std::string fonts_folder() override { return fonts; }
    std::chrono::steady_clock::time_point now() override { return clock; }
    HotkeyService* hotkeys() override { return &hotkey_service; }
    RingKeyWatch* key_watch() override { return &watch; }
    WindowFacts* window_facts() override { return facts; }
    WindowCaptureService* window_capture() override { return capture; }
    PresentMonitorService* present_monitor() override { return present; }
    NetService* net() override { return net_service; }

    Journal journal;
    std::map<std::string, FakeWindow*> windows;
    std::string failing_window;
    ScreenSize screen{1280, 800};
    std::vector<std::optional<std::chrono::milliseconds>> waits;
    std::deque<PumpedMessages> scripted;
    std::chrono::steady_clock::time_point clock{std::chrono::seconds(1000)};
    std::chrono::steady_clock::duration step = std::chrono::milliseconds(16);
    std::function<void()> on_wait;
    FakeHotkeys hotkey_service{journal};
    FakeKeyWatch watch;
    WorkArea area{0, 0, 1280, 760};
    std::uint32_t dpi = 96;
    std::string fonts;  // empty: no fonts
    // Absent unless a test plugs them in.
    WindowFacts* facts = nullptr;
    WindowCaptureService* capture = nullptr;
    PresentMonitorService* present = nullptr;
    NetService* net_service = nullptr;
};

}  // namespace pexlor::overlay::testing
