/*
 * Runs GraphicsCapture, the magnifier lens and the frame counter against a scripted system held in
 * memory, so that failures, odd sizes and thread timing can be set up exactly. The fakes implement
 * the capture interfaces and write what they do into one shared call list; the tests compare that
 * list, the alerts and the log with what they expect. Api makes the Device, the Device makes a
 * Pool, and the Pool hands out frames from a PoolFrames queue that the test fills through the
 * rig's last_pool. Closing is observed through destructors, explicit frame closes and the counts
 * of open pools and sessions. Each case builds its own Rig, so device, call list and scripted
 * failures start fresh.
 */
#include "overlay/capture/graphics_capture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "overlay/loop/apply_command.hpp"
#include "overlay/status/frame_rate.hpp"
#include "overlay/magnifier/magnifier_capture.hpp"
#include "overlay/tests/fake_window_capture.hpp"
#include "overlay/tests/fake_window_facts.hpp"
#include "system/tests/log_capture.hpp"

namespace pexlor::overlay {
namespace graphics_capture_test {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// What the scripted system did, and what it is told to refuse: a failing
// step's name with the system's text for it.
struct System {
    std::mutex lock;  // frames are taken and closed on the delivery thread too
    Calls calls;
    // Presence of the key makes a step fail, so an empty text still counts as a failure. A refused
    // step returns before it writes its note, which leaves only completed steps in the call list.
    std::map<std::string, std::string> failing;
    bool supported = true;
    bool settings_offered = true;  // the cursor and border switches
    bool access_offered = false;   // GraphicsCaptureAccess
    std::function<void(bool)> answer_access;  // the request's handler, once asked
    CaptureItemSize item_size{1920, 1080};
    // Raised in the fakes' constructors and lowered in their destructors, so a sum of zero shows
    // that a failed opening released whatever it had already made.
    int open_pools = 0, open_sessions = 0;

    void note(std::string call) {
        std::lock_guard guard(lock);
        calls.push_back(std::move(call));
    }
    // Reads the map without taking the lock, so failures have to be scripted before another thread
    // starts using the fakes.
    std::optional<std::string> fails(const std::string& step) {
        const auto it = failing.find(step);
        return it == failing.end() ? std::nullopt : std::optional(it->second);
    }
    // Empties the list as it returns it, so the next check sees only the calls made since this
    // one. Tests also call it just to drop the opening steps.
    Calls take() {
        std::lock_guard guard(lock);
        return std::exchange(calls, {});
    }
};

// As it stands by default, a frame has a time and a texture but its content size cannot be read,
// so a plain queue() never leads to a resize.
struct FrameScript {
    std::optional<std::int64_t> time = 1'000'000;
    bool texture = true;
    std::optional<CaptureItemSize> content;  // none: the call fails
};

class Texture final : public FrameTexture {};

class Staging final : public StagingTexture {
public:
    explicit Staging(std::uint32_t width) : width(width) {}
    // Kept because read_staging derives the row pitch from the texture's width, which may be
    // larger than the region being read.
    std::uint32_t width;
};

class Frame final : public CaptureFrame {
public:
    Frame(System& system, FrameScript script, int id) : system_(system), script_(script), id_(id) {}
    std::optional<std::int64_t> system_relative_time() override { return script_.time; }
    std::unique_ptr<FrameTexture> texture() override {
        return script_.texture ? std::make_unique<Texture>() : nullptr;
    }
    std::optional<CaptureItemSize> content_size() override { return script_.content; }
    // Only an explicit close is noted; the destructor writes nothing. A frame that was merely
    // dropped would therefore be absent from the expected calls.
    void close() override { system_.note(fmt::format("close frame {}", id_)); }

private:
    System& system_;
    FrameScript script_;
    int id_;
};

class Session final : public GraphicsSession {
public:
    explicit Session(System& system) : system_(system) { ++system_.open_sessions; }
    // The interface is closed by destroying it, so the note's place in the list shows whether the
    // session went before or after its pool.
    ~Session() override {
        --system_.open_sessions;
        system_.note("close session");
    }
    bool set_cursor_capture_enabled(bool enabled) override { return offered(fmt::format("cursor {}", enabled)); }
    bool set_border_required(bool required) override { return offered(fmt::format("border {}", required)); }
    std::expected<void, std::string> start_capture() override {
        if (auto error = system_.fails("start")) return std::unexpected(*error);
        system_.note("start");
        return {};
    }

private:
    // A switch that is not offered returns false and leaves no note, so the list shows only the
    // switches the system accepted.
    bool offered(std::string call) {
        if (!system_.settings_offered) return false;
        system_.note(std::move(call));
        return true;
    }
    System& system_;
};

class Item final : public CaptureItem {
public:
    explicit Item(System& system) : system_(system) {}
    std::expected<CaptureItemSize, std::string> size() override {
        if (auto error = system_.fails("size")) return std::unexpected(*error);
        return system_.item_size;
    }

private:
    System& system_;
};

// Frames wait in the pool until taken; `deliver` runs the registered handler
// as the system's thread pool would, on the calling thread. Shared, so that
// the system can go on delivering after the counter closed its pool.
class PoolFrames final : public FrameSource {
public:
    explicit PoolFrames(System& system) : system_(system) {}

    // Hands out frames in the order queued, or null when none waits. The id is given when a frame
    // is taken, not when it is queued, so "close frame 1" names the first frame taken from this
    // pool.
    std::unique_ptr<CaptureFrame> try_get_next_frame() override {
        std::lock_guard guard(frames_lock_);
        if (waiting_.empty()) return nullptr;
        const FrameScript script = waiting_.front();
        waiting_.pop_front();
        ++taken;
        return std::make_unique<Frame>(system_, script, next_id_++);
    }
    // Leaves the waiting frames in the queue: a single delivery can go on taking frames that were
    // queued before the pool was resized.
    std::expected<void, std::string> recreate(CaptureItemSize size) override {
        if (auto error = system_.fails("recreate")) return std::unexpected(*error);
        system_.note(fmt::format("recreate {}x{}", size.width, size.height));
        return {};
    }
    void queue(FrameScript script = {}) {
        std::lock_guard guard(frames_lock_);
        waiting_.push_back(script);
    }
    // True when a handler was there to run.
    bool deliver() {
        // The lock stays held while the handler runs, so set_handler(nullptr) waits for a delivery
        // in progress, and after it returns no handler can run. A handler must not change the
        // registration itself, because the mutex is not recursive.
        std::lock_guard guard(handler_lock_);
        if (!handler_) return false;
        handler_(*this);
        return true;
    }
    bool has_handler() {
        std::lock_guard guard(handler_lock_);
        return handler_ != nullptr;
    }
    void set_handler(FrameArrivedHandler handler) {
        std::lock_guard guard(handler_lock_);
        handler_ = std::move(handler);
    }

    // Atomic because the test thread reads it without frames_lock_ while the delivery thread may
    // be taking frames.
    std::atomic<int> taken{0};

private:
    System& system_;
    // Two locks, since deliver holds handler_lock_ while the handler calls try_get_next_frame,
    // which takes frames_lock_. With one plain mutex for both, the delivery would lock itself out.
    std::mutex frames_lock_, handler_lock_;
    std::deque<FrameScript> waiting_;
    FrameArrivedHandler handler_;
    int next_id_ = 1;
};

// The part that the code under test owns and closes. The queue and the handler live in the shared
// PoolFrames, so the test can still deliver after this object is gone.
class Pool final : public CaptureFramePool {
public:
    Pool(System& system, CaptureItemSize size, std::shared_ptr<PoolFrames> frames)
        : system_(system), frames_(std::move(frames)) {
        ++system_.open_pools;
        system_.note(fmt::format("pool {}x{}", size.width, size.height));
    }
    // Does not clear the handler. A counter that closed its pool without removing the registration
    // would leave it behind, where has_handler finds it.
    ~Pool() override {
        --system_.open_pools;
        system_.note("close pool");
    }

    std::unique_ptr<CaptureFrame> try_get_next_frame() override { return frames_->try_get_next_frame(); }
    std::expected<void, std::string> recreate(CaptureItemSize size) override { return frames_->recreate(size); }
    std::expected<std::int64_t, std::string> add_frame_arrived(FrameArrivedHandler handler) override {
        if (auto error = system_.fails("subscribe")) return std::unexpected(*error);
        frames_->set_handler(std::move(handler));
        system_.note("add handler");
        return 42;
    }
    // Only the token given out by add_frame_arrived clears the handler, but the token passed in is
    // noted either way, so a wrong one shows up in the calls.
    void remove_frame_arrived(std::int64_t token) override {
        // Cleared before the note is written: clearing waits for a running delivery, so all its
        // "close frame" notes come before "remove handler 42".
        if (token == 42) frames_->set_handler(nullptr);
        system_.note(fmt::format("remove handler {}", token));
    }
    std::expected<std::unique_ptr<GraphicsSession>, std::string> create_capture_session(CaptureItem&) override {
        if (auto error = system_.fails("session")) return std::unexpected(*error);
        return std::make_unique<Session>(system_);
    }

private:
    System& system_;
    std::shared_ptr<PoolFrames> frames_;
};

class Device final : public CaptureDevice {
public:
    // last_pool is a reference to the rig's own pointer, which is how a pool made deep inside the
    // capture becomes reachable for the test.
    Device(System& system, std::shared_ptr<PoolFrames>& last_pool) : system_(system), last_pool_(last_pool) {}
    std::expected<void, std::string> protect_multithreaded() override {
        if (auto error = system_.fails("multithread")) return std::unexpected(*error);
        system_.note("multithread protected");
        return {};
    }
    std::expected<std::unique_ptr<CaptureFramePool>, std::string> create_frame_pool(CaptureItemSize size) override {
        if (auto error = system_.fails("frame pool")) return std::unexpected(*error);
        // Replaced for every pool created, so after the lens or the counter is opened again
        // last_pool means the new queue. A refused creation returns earlier and leaves the old
        // pointer.
        last_pool_ = std::make_shared<PoolFrames>(system_);
        return std::make_unique<Pool>(system_, size, last_pool_);
    }
    std::expected<std::unique_ptr<StagingTexture>, std::string> ensure_staging_texture(std::uint32_t width,
                                                                                    std::uint32_t height) override {
        if (auto error = system_.fails("staging")) return std::unexpected(*error);
        system_.note(fmt::format("staging {}x{}", width, height));
        return std::make_unique<Staging>(width);
    }
    void copy_region(StagingTexture&, FrameTexture&, const LensRegion& box) override {
        system_.note(fmt::format("copy {},{}..{},{}", box.x0, box.y0, box.x1, box.y1));
    }
    std::optional<std::uint32_t> read_staging(StagingTexture& texture, std::uint32_t rows,
                                              std::vector<std::uint8_t>& bytes) override {
        // A failed map leaves the caller's bytes as they were.
        if (system_.fails("map")) return std::nullopt;
        // Four bytes a pixel over the texture's full width, not the region's: a 40 x 30 region
        // read through a 100 x 100 texture has a pitch of 400 and fills 12000 bytes. The cast
        // relies on ensure_staging_texture making nothing but Staging objects.
        const std::uint32_t pitch = static_cast<Staging&>(texture).width * 4;
        bytes.assign(std::size_t{pitch} * rows, 0x5A);
        return pitch;
    }

private:
    System& system_;
    std::shared_ptr<PoolFrames>& last_pool_;
};

class Interop final : public CaptureItemInterop {
public:
    explicit Interop(System& system) : system_(system) {}
    std::expected<std::unique_ptr<CaptureItem>, std::string> create_for_window(WindowHandle window) override {
        if (auto error = system_.fails("create for window")) return std::unexpected(*error);
        system_.note(fmt::format("item {}", window));
        return std::make_unique<Item>(system_);
    }

private:
    System& system_;
};

class Api final : public GraphicsCaptureApi {
public:
    Api(System& system, std::shared_ptr<PoolFrames>& last_pool) : system_(system), last_pool_(last_pool) {}
    void initialize_runtime() override { system_.note("runtime"); }
    bool capture_supported() override { return system_.supported; }
    std::expected<std::shared_ptr<CaptureDevice>, std::string> create_device() override {
        if (auto error = system_.fails("device")) return std::unexpected(*error);
        system_.note("device");
        return std::make_shared<Device>(system_, last_pool_);
    }
    std::expected<std::unique_ptr<CaptureItemInterop>, std::string> item_interop() override {
        if (auto error = system_.fails("interop")) return std::unexpected(*error);
        return std::make_unique<Interop>(system_);
    }
    // Keeps the handler instead of calling it, so the request stays open until the test runs
    // answer_access. False means the system has no such request to make.
    bool request_borderless_access(std::function<void(bool)> answered) override {
        if (!system_.access_offered) return false;
        system_.note("ask for borderless");
        system_.answer_access = std::move(answered);
        return true;
    }

private:
    System& system_;
    std::shared_ptr<PoolFrames>& last_pool_;
};

constexpr WindowHandle kGame = 10;
const std::string kDenied = "Access is denied. (0x80070005)";

// The overlay thread's view: a game window of 1280 x 720 whose surface is
// 1920 x 1080, and the capture over the scripted system.
struct Rig {
    Rig() {
        facts.add({.handle = kGame, .title = u"Game", .pid = 4242, .compositor = WindowBounds{0, 0, 1280, 720}});
        facts.foreground = kGame;
        context.window_facts = &facts;
        context.window_capture = &capture;
        // A fixed time rather than the real clock, so the counter's retry time can be compared
        // exactly.
        context.now = std::chrono::steady_clock::time_point{} + 100s;
        state.frame_rate.start_clocks(context.now);
    }
    // A lens of 200 at a zoom of 2 covers 100 screen pixels. The surface is 1.5 times the window
    // (1920 over 1280), which makes 150 surface pixels a side in the expected copies.
    void magnifier_on() {
        apply_overlay_command(state, command::SetMagnifier{testing::lens_on(kGame, 200, 2)}, context);
    }

    // Member order matters. The Api inside capture holds references to system and last_pool, so
    // both are declared before it; state comes last and is destroyed first, because closing its
    // session and pool still writes notes into system.
    System system;
    std::shared_ptr<PoolFrames> last_pool;  // the frames of the pool made last
    GraphicsCapture capture{std::make_unique<Api>(system, last_pool)};
    testing::FakeWindowFacts facts;
    CommandContext context;
    OverlayState state;
};

TEST(GraphicsCapture, OpensTheSessionStepByStep) {
    Rig rig;
    rig.magnifier_on();
    EXPECT_TRUE(rig.state.alerts.empty());
    ASSERT_TRUE(rig.state.capture);
    // The lens polls for frames, so "add handler" is absent here; it belongs to the counter alone.
    EXPECT_EQ(rig.system.take(),
              (Calls{"runtime", "device", "multithread protected", "item 10", "pool 1920x1080", "cursor false",
                     "border false", "start"}));
    EXPECT_EQ(rig.state.capture->session->surface_size(), (SurfaceSize{1920, 1080}));

    // Turned off: the session closes before its pool.
    MagnifierSettings off;
    apply_overlay_command(rig.state, command::SetMagnifier{off}, rig.context);
    EXPECT_EQ(rig.system.take(), (Calls{"close session", "close pool"}));

    // Older systems offer neither switch, a minimised window has no size: the
    // capture runs on a 1 x 1 pool. The device is made once.
    rig.system.settings_offered = false;
    // Each side is raised to at least 1 on its own: 0 and -5 become 1 x 1.
    rig.system.item_size = {0, -5};
    rig.magnifier_on();
    EXPECT_TRUE(rig.state.alerts.empty());
    // No "runtime", "device" or "multithread protected" this time, as those belong to the first
    // opening on this GraphicsCapture.
    EXPECT_EQ(rig.system.take(), (Calls{"item 10", "pool 1x1", "start"}));
    EXPECT_EQ(rig.state.capture->session->surface_size(), (SurfaceSize{1, 1}));
}

// Each step that fails: the lens's notice, the counter's warning, and
// nothing left open.
TEST(GraphicsCapture, EachFailingStepGivesItsText) {
    const struct {
        const char* step;
        std::string cause;
        std::string lens;  // empty: the lens has no such step
        std::string counter;
    } cases[] = {
        {"unsupported", "", "This version of Windows does not support window capture.",
         "This version of Windows does not support window capture."},
        {"device", "no D3D11 device was returned", "Could not initialise Direct3D: no D3D11 device was returned",
         "Could not initialise Direct3D: no D3D11 device was returned"},
        {"interop", "Class not registered (0x80040154)", "capture interop unavailable: Class not registered (0x80040154)",
         "capture interop unavailable: Class not registered (0x80040154)"},
        {"create for window", "Invalid window handle. (0x80070578)",
         "could not capture that window: Invalid window handle. (0x80070578)",
         "could not capture that window: Invalid window handle. (0x80070578)"},
        {"size", kDenied, kDenied, kDenied},
        {"frame pool", kDenied, "could not create the capture frame pool: " + kDenied,
         "could not create the FPS frame pool: " + kDenied},
        {"session", kDenied, "could not create the capture session: " + kDenied,
         "could not create the FPS capture session: " + kDenied},
        {"subscribe", kDenied, "", "could not subscribe to FPS frames: " + kDenied},
        {"start", kDenied, "could not start capture: " + kDenied, "could not start FPS capture: " + kDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const auto script = [&](Rig& rig) {
            // Lack of support is a flag of the system and not a step that returns an error, so it
            // is scripted apart from the rest.
            if (std::string_view(c.step) == "unsupported")
                rig.system.supported = false;
            else
                rig.system.failing[c.step] = c.cause;
        };
        {
            Rig rig;
            script(rig);
            rig.magnifier_on();
            // The "subscribe" case has no lens text: the lens never registers a handler, so its
            // capture must open normally in spite of the scripted failure.
            EXPECT_EQ(rig.state.alerts, c.lens.empty() ? Calls{} : Calls{c.lens});
            EXPECT_EQ(rig.state.capture.has_value(), c.lens.empty());
            if (!c.lens.empty()) {
                EXPECT_EQ(rig.system.open_pools + rig.system.open_sessions, 0);
            }
        }
        {
            // A second rig, so that the counter starts without the device or the calls left by the
            // lens.
            Rig rig;
            script(rig);
            system::testing::LogCapture log("pexlor_overlay");
            start_fps_capture(rig.state, kGame, rig.context);
            EXPECT_EQ(log.text(), "warning could not start the FPS watcher: " + c.counter + "\n");
            // The counter's failure goes to the log and sets a retry 4 seconds on; unlike the
            // lens's, it raises no alert for the user.
            EXPECT_TRUE(rig.state.alerts.empty());
            EXPECT_FALSE(rig.state.frame_rate.capture);
            EXPECT_EQ(rig.state.frame_rate.capture_retry, rig.context.now + 4s);
            EXPECT_EQ(rig.system.open_pools + rig.system.open_sessions, 0);
            // Start is the one step that can fail with a handler already registered, so this is
            // the case where undoing the opening also has to take the registration back.
            if (std::string_view(c.step) == "start") {
                const Calls calls = rig.system.take();
                const auto removed = std::find(calls.begin(), calls.end(), "remove handler 42");
                ASSERT_NE(removed, calls.end()) << "the registration goes before the pool closes";
                EXPECT_LT(removed - calls.begin(), std::find(calls.begin(), calls.end(), "close pool") - calls.begin());
            }
        }
    }
}

// The steps share one session and run in order, so the calls expected of a step depend on the
// staging texture left by those before it.
struct ReadStep {
    LensRegion region;
    FrameScript frame;
    Calls calls;  // of the system
    bool copied;
};

// The lens's read-back on the session itself: one frame a call, the staging
// texture kept while it is large enough, every frame closed.
TEST(GraphicsCapture, ReadBackReusesTheStagingTextureWhileItIsLargeEnough) {
    Rig rig;
    ASSERT_TRUE(rig.capture.init_graphics());
    auto session = rig.capture.open_capture(kGame);
    ASSERT_TRUE(session);
    rig.system.take();
    // Both sides must fit for the texture to be reused. 120 x 30 is too wide for 100 x 100 and
    // gets a texture of exactly that size, not 120 x 100; 40 x 100 is then too tall for it and
    // gets another. The last frame has no texture, so nothing is copied, yet it is closed.
    const ReadStep steps[] = {
        {{0, 0, 100, 100}, {}, {"staging 100x100", "copy 0,0..100,100", "close frame 1"}, true},
        {{10, 20, 50, 50}, {}, {"copy 10,20..50,50", "close frame 2"}, true},  // 40 x 30 in the 100 x 100
        {{0, 0, 120, 30}, {}, {"staging 120x30", "copy 0,0..120,30", "close frame 3"}, true},
        {{0, 0, 40, 100}, {}, {"staging 40x100", "copy 0,0..40,100", "close frame 4"}, true},
        {{0, 0, 40, 100}, {.texture = false}, {"close frame 5"}, false},
    };
    std::vector<std::uint8_t> bytes;
    for (const auto& step : steps) {
        rig.last_pool->queue(step.frame);
        const auto copy = (*session)->read_region(step.region, bytes);
        EXPECT_EQ(rig.system.take(), step.calls);
        ASSERT_EQ(copy.has_value(), step.copied);
        if (!copy) continue;
        EXPECT_EQ(copy->frame_time, step.frame.time);
        // Rows follow the region and the pitch follows the texture: in the second step that is 30
        // rows of 400 bytes.
        EXPECT_EQ(bytes.size(), std::size_t{copy->row_pitch} * (step.region.y1 - step.region.y0));
    }
    EXPECT_FALSE((*session)->read_region({0, 0, 10, 10}, bytes)) << "no frame waits";
    EXPECT_TRUE(rig.system.take().empty());
}

TEST(GraphicsCapture, AStagingTextureOrMapThatFailsClosesTheFrameAndKeepsThePicture) {
    // A staging failure stops before the copy and is logged. A failed map comes after the copy and
    // logs nothing. In both the frame is closed.
    const struct {
        const char* step;
        std::string cause;
        Calls calls;
        std::string log;
    } cases[] = {
        {"staging", "no staging texture", {"close frame 1"}, "warning staging texture: no staging texture\n"},
        {"staging", "Not enough memory resources are available to complete this operation. (0x8007000E)",
         {"close frame 1"},
         "warning staging texture: Not enough memory resources are available to complete this operation. "
         "(0x8007000E)\n"},
        {"map", "", {"staging 150x150", "copy 885,465..1035,615", "close frame 1"}, ""},
    };
    for (const auto& c : cases) {
        Rig rig;
        system::testing::LogCapture log("pexlor_overlay::capture");
        rig.magnifier_on();
        // Marker bytes that no read-back would produce, since read_staging fills with a single
        // value; finding them afterwards shows the old picture was kept.
        rig.state.lens = LensPicture{{1, 2, 3}};
        rig.system.take();
        rig.system.failing[c.step] = c.cause;
        rig.last_pool->queue();
        magnifier_upkeep(rig.state, ScreenPoint{640, 360}, {1920, 1080}, rig.context);
        EXPECT_EQ(rig.system.take(), c.calls) << c.step;
        EXPECT_EQ(log.text(), c.log) << c.step;
        ASSERT_TRUE(rig.state.lens);
        EXPECT_EQ(rig.state.lens->region, (std::vector<std::uint8_t>{1, 2, 3})) << c.step << ": the picture stays";
    }
}

// The system's thread pool delivers frames, a few at a time, while the
// overlay thread samples and then stops the counter.
TEST(GraphicsCapture, TheCounterCountsAndClosesFramesFromAnotherThreadUntilStopped) {
    Rig rig;
    ASSERT_TRUE(rig.capture.init_graphics());
    auto counting = rig.capture.count_frames(kGame);
    ASSERT_TRUE(counting);
    PoolFrames& pool = *rig.last_pool;
    // The handler is added before the start, so a frame that arrives at once already has someone
    // to take it.
    EXPECT_EQ(rig.system.take(),
              (Calls{"runtime", "device", "multithread protected", "item 10", "pool 1920x1080", "cursor false",
                     "border false", "add handler", "start"}));

    std::atomic<bool> stopped{false};
    std::atomic<int> delivered_after_stop{0}, handled_after_stop{0};
    // Up to the join below only EXPECT checks may be used: a failing ASSERT returns from the test,
    // and destroying a thread that is still joinable ends the program.
    std::thread system_pool([&] {
        for (int burst = 0;; ++burst) {
            // Read before the burst is queued and delivered, so a true value means the whole burst
            // came after the stop. A burst that overlaps the stop counts as an earlier one.
            const bool after_stop = stopped;
            // Bursts of 1, 2 and 3 frames in turn, so the handler also meets more than one waiting
            // frame in a single delivery.
            for (int i = 0; i <= burst % 3; ++i) pool.queue();
            const bool handled = pool.deliver();
            if (after_stop) {
                delivered_after_stop += burst % 3 + 1;
                if (handled) ++handled_after_stop;
                // Goes on until more than 50 frames have been queued after the stop, which gives a
                // late handler a real chance to show itself.
                if (delivered_after_stop > 50) return;
            }
            std::this_thread::yield();
        }
    });
    while ((*counting)->frames() < 300) std::this_thread::yield();
    const std::uint64_t seen = (*counting)->frames();
    EXPECT_GE(seen, 300u);
    // Destroying the counter removes the handler, and that waits for a delivery under way. Only
    // then is the taken count final, so it must be read after this line.
    counting->reset();
    const int taken_at_stop = pool.taken;
    stopped = true;
    system_pool.join();

    EXPECT_FALSE(pool.has_handler());
    EXPECT_EQ(handled_after_stop, 0) << "no frame is handled once the counter is stopped";
    EXPECT_EQ(pool.taken, taken_at_stop) << "frames after the stop wait in the pool";
    const Calls calls = rig.system.take();
    const auto closed = std::count_if(calls.begin(), calls.end(),
                                      [](const std::string& call) { return call.starts_with("close frame "); });
    EXPECT_EQ(closed, taken_at_stop) << "every frame taken is closed";
    // Not an equality: more frames may be taken between reading the count and stopping the
    // counter.
    EXPECT_GE(static_cast<std::uint64_t>(taken_at_stop), seen);
    // The last three notes, whatever number of frames came before. The registration goes first,
    // then the session, then the pool.
    const Calls tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (Calls{"remove handler 42", "close session", "close pool"}));
}

// The game changes its window size: the pool is made again at the frame's
// content size, and the lens maps the screen onto the new surface.
TEST(GraphicsCapture, AFrameOfANewContentSizeRemakesTheLensPoolAtThatSize) {
    Rig rig;
    system::testing::LogCapture log("pexlor_overlay::capture");
    rig.magnifier_on();
    rig.system.take();
    // One turn of the overlay loop with a single frame waiting. last_pool stays valid across a
    // resize, because recreate works on the same queue instead of making a new one.
    const auto pass = [&](FrameScript frame) {
        rig.last_pool->queue(frame);
        magnifier_upkeep(rig.state, ScreenPoint{640, 360}, {1920, 1080}, rig.context);
        return rig.system.take();
    };
    // The window is 1280 x 720 on screen, its surface 1920 x 1080: 150 surface pixels a side.
    EXPECT_EQ(pass({.content = CaptureItemSize{1920, 1080}}),
              (Calls{"staging 150x150", "copy 885,465..1035,615", "close frame 1"}));
    // Replaces the bytes just read with a marker, so the next pass can show that the picture was
    // left alone.
    rig.state.lens->region = {1, 2, 3};

    // The frame of the new size was made in the old surface: nothing is copied from it.
    EXPECT_EQ(pass({.content = CaptureItemSize{1280, 720}}), (Calls{"recreate 1280x720", "close frame 2"}));
    EXPECT_EQ(rig.state.capture->session->surface_size(), (SurfaceSize{1280, 720}));
    EXPECT_EQ(rig.state.lens->region, (std::vector<std::uint8_t>{1, 2, 3})) << "the picture stays";

    // The next region is in the new surface's pixels (100 a side), and the pool stays.
    EXPECT_EQ(pass({.content = CaptureItemSize{1280, 720}}), (Calls{"copy 590,310..690,410", "close frame 3"}));
    EXPECT_EQ(rig.state.lens->surface_width, 1280u);
    EXPECT_EQ(rig.state.lens->surface_height, 720u);
    EXPECT_EQ(pass({.content = std::nullopt}), (Calls{"copy 590,310..690,410", "close frame 4"}))
        << "a size that cannot be read changes nothing";

    // A pool that cannot be made again keeps its size and is not asked again for the same one.
    rig.system.failing["recreate"] = kDenied;
    // An empty content size is raised to 1 x 1, which differs from the pool's size, so a resize is
    // tried and refused. The pool keeps its size, and the frame is still copied from.
    EXPECT_EQ(pass({.content = CaptureItemSize{0, 0}}), (Calls{"copy 590,310..690,410", "close frame 5"}));
    // Equal to the size just refused, so no second attempt is made. A refused recreate writes no
    // note, so the single warning in the log is what proves it.
    EXPECT_EQ(pass({.content = CaptureItemSize{1, 1}}), (Calls{"copy 590,310..690,410", "close frame 6"}));
    EXPECT_EQ(rig.state.capture->session->surface_size(), (SurfaceSize{1280, 720}));
    EXPECT_EQ(log.text(), "warning could not resize the capture frame pool to 1x1: " + kDenied + "\n");
}

TEST(GraphicsCapture, TheCounterRemakesItsPoolOnceForEachNewContentSize) {
    Rig rig;
    ASSERT_TRUE(rig.capture.init_graphics());
    auto counting = rig.capture.count_frames(kGame);
    ASSERT_TRUE(counting);
    rig.system.take();
    // The first size matches the pool and changes nothing, the second asks for a resize, and the
    // third already matches the new size.
    for (const auto content : {CaptureItemSize{1920, 1080}, CaptureItemSize{1280, 720}, CaptureItemSize{1280, 720}})
        rig.last_pool->queue({.content = content});
    // A single delivery must empty the queue: all three frames are taken and closed by one run of
    // the handler.
    ASSERT_TRUE(rig.last_pool->deliver());
    EXPECT_EQ(rig.system.take(), (Calls{"close frame 1", "recreate 1280x720", "close frame 2", "close frame 3"}));
    EXPECT_EQ((*counting)->frames(), 3u) << "the frame of the new size counts too";
}

TEST(GraphicsCapture, TheDeviceIsMadeSafeForTwoThreadsAndAFailureIsOnlyLoggedOnce) {
    Rig rig;
    rig.system.failing["multithread"] = "No such interface supported (0x80004002)";
    system::testing::LogCapture log("pexlor_overlay::capture");
    rig.magnifier_on();
    ASSERT_TRUE(rig.state.capture) << "the capture runs without it";
    MagnifierSettings off;
    // Closing and opening again would repeat the warning if the protection were tried for each
    // session; it is tried once, with the device.
    apply_overlay_command(rig.state, command::SetMagnifier{off}, rig.context);
    rig.magnifier_on();
    ASSERT_TRUE(rig.state.capture);
    EXPECT_EQ(log.text(),
              "warning could not switch on the device's multithread protection: No such interface supported "
              "(0x80004002)\n");
}

// Where the system offers GraphicsCaptureAccess, the border goes only from
// sessions opened after the user allowed it; the loop never waits for the answer.
TEST(GraphicsCapture, TheBorderIsSwitchedOffOnlyOnceBorderlessCaptureIsAllowed) {
    // No answer yet is treated like a refusal for the border, but without a log line. Where the
    // request is not offered at all, the border is switched off from the first session on.
    const struct {
        const char* name;
        bool offered;
        std::optional<bool> answer;  // none: not answered yet
        bool border_off_after;       // for the session opened after the answer
    } cases[] = {
        {"not offered", false, std::nullopt, true},
        {"not answered", true, std::nullopt, false},
        {"allowed", true, true, true},
        {"refused", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.system.access_offered = c.offered;
        system::testing::LogCapture log("pexlor_overlay::capture");
        rig.magnifier_on();
        const auto opened = [&] {
            const Calls calls = rig.system.take();
            EXPECT_TRUE(std::find(calls.begin(), calls.end(), "start") != calls.end());
            return calls;
        };
        const Calls first = opened();
        const auto asked = std::find(first.begin(), first.end(), "ask for borderless");
        EXPECT_EQ(asked != first.end(), c.offered);
        if (c.offered) {
            EXPECT_LT(asked - first.begin(), std::find(first.begin(), first.end(), "item 10") - first.begin())
                << "asked before the first session";
        }
        // The first session opens while the request is still unanswered, so it keeps its border
        // even in the case that is allowed later.
        EXPECT_EQ(std::count(first.begin(), first.end(), "border false"), c.offered ? 0 : 1);

        // Answered from another thread, not the one that runs the overlay commands. The join makes
        // the answer certain to have arrived before the next sessions open.
        if (c.answer) std::thread([&] { rig.system.answer_access(*c.answer); }).join();
        // The counter, then the lens opened again.
        start_fps_capture(rig.state, kGame, rig.context);
        MagnifierSettings off;
        apply_overlay_command(rig.state, command::SetMagnifier{off}, rig.context);
        rig.magnifier_on();
        const Calls later = opened();
        EXPECT_EQ(std::count(later.begin(), later.end(), "ask for borderless"), 0) << "asked once";
        // Two, because the counter and the reopened lens each open a session of their own after
        // the answer.
        EXPECT_EQ(std::count(later.begin(), later.end(), "border false"), c.border_off_after ? 2 : 0);
        const char* answer_log = !c.answer  ? ""
                                 : *c.answer ? "info borderless capture allowed\n"
                                             : "info borderless capture refused: captured windows keep their border\n";
        EXPECT_EQ(log.text(), answer_log);
    }
}

}  // namespace
}  // namespace graphics_capture_test
}  // namespace pexlor::overlay
