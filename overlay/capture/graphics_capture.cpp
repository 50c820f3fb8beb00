#include "overlay/capture/graphics_capture.hpp"

#include <algorithm>

#include "system/log/logging.hpp"

namespace pexlor::overlay {

namespace {

std::shared_ptr<spdlog::logger> capture_log() { return pexlor::log::logger("pexlor_overlay::capture"); }

// The lens's and the counter's failures name their own capture.
struct StepTexts {
    const char* frame_pool;
    const char* session;
};
constexpr StepTexts kLensTexts{"could not create the capture frame pool: ", "could not create the capture session: "};
constexpr StepTexts kCounterTexts{"could not create the FPS frame pool: ", "could not create the FPS capture session: "};

// Members in this order: the session closes before its pool.
struct OpenedSession {
    std::unique_ptr<CaptureFramePool> pool;
    std::unique_ptr<GraphicsSession> session;
    PoolSize size;
};

CaptureItemSize at_least_one(CaptureItemSize size) { return {std::max(size.width, 1), std::max(size.height, 1)}; }

std::expected<std::unique_ptr<CaptureItem>, std::string> capture_item_for_window(GraphicsCaptureApi& api,
                                                                                 WindowHandle window) {
    auto interop = api.item_interop();
    if (!interop) return std::unexpected("capture interop unavailable: " + interop.error());
    auto item = (*interop)->create_for_window(window);
    if (!item) return std::unexpected("could not capture that window: " + item.error());
    return item;
}

// Everything but StartCapture; what was made goes again on a failure.
std::expected<OpenedSession, std::string> open_session(GraphicsCaptureApi& api, CaptureDevice& device,
                                                       WindowHandle window, const StepTexts& texts, bool border_off) {
    auto item = capture_item_for_window(api, window);
    if (!item) return std::unexpected(std::move(item.error()));
    const auto size = (*item)->size();
    if (!size) return std::unexpected(size.error());
    const CaptureItemSize raised = at_least_one(*size);
    auto pool = device.create_frame_pool(raised);
    if (!pool) return std::unexpected(texts.frame_pool + pool.error());
    auto session = (*pool)->create_capture_session(**item);
    if (!session) return std::unexpected(texts.session + session.error());
    // Both came later than capture itself (Windows 10 2004 and 11): without
    // them the pointer and a yellow border may show, and the capture still runs.
    (*session)->set_cursor_capture_enabled(false);
    if (border_off) (*session)->set_border_required(false);
    return OpenedSession{std::move(*pool), std::move(*session), {raised, std::nullopt}};
}

// A frame of another content size: the window was resized, and the pool
// keeps making surfaces of its old size (cropped, or mapped to the wrong
// pixels) until it is made again at the new one. True when it was.
bool follow_content_size(FrameSource& pool, CaptureFrame& frame, PoolSize& size) {
    const auto content = frame.content_size();
    if (!content) return false;
    const CaptureItemSize wanted = at_least_one(*content);
    if (wanted == size.current || wanted == size.refused) return false;
    if (auto made = pool.recreate(wanted); !made) {
        capture_log()->warn("could not resize the capture frame pool to {}x{}: {}", wanted.width, wanted.height,
                            made.error());
        size.refused = wanted;
        return false;
    }
    size = {wanted, std::nullopt};
    return true;
}

class LensCapture final : public CaptureSession {
public:
    LensCapture(std::shared_ptr<CaptureDevice> device, OpenedSession opened)
        : device_(std::move(device)), opened_(std::move(opened)) {}

    SurfaceSize surface_size() const override {
        return {static_cast<std::uint32_t>(opened_.size.current.width),
                static_cast<std::uint32_t>(opened_.size.current.height)};
    }

    std::optional<RegionCopy> read_region(const LensRegion& region, std::vector<std::uint8_t>& bytes) override {
        auto frame = opened_.pool->try_get_next_frame();
        if (!frame) return std::nullopt;
        // Closed on every way out: the pool has two buffers only.
        struct Closing {
            CaptureFrame& frame;
            ~Closing() { frame.close(); }
        } closing{*frame};
        // The region was worked out for the old surface: the next pass's is for the new one.
        if (follow_content_size(*opened_.pool, *frame, opened_.size)) return std::nullopt;
        const auto time = frame->system_relative_time();
        const auto texture = frame->texture();
        if (!texture) return std::nullopt;
        const std::uint32_t width = region.x1 - region.x0, height = region.y1 - region.y0;
        if (!staging_ || staging_width_ < width || staging_height_ < height) {
            auto made = device_->ensure_staging_texture(width, height);
            if (!made) {
                capture_log()->warn("staging texture: {}", made.error());
                return std::nullopt;
            }
            staging_ = std::move(*made);
            staging_width_ = width;
            staging_height_ = height;
        }
        device_->copy_region(*staging_, *texture, region);
        const auto pitch = device_->read_staging(*staging_, height, bytes);
        if (!pitch) return std::nullopt;
        return RegionCopy{time, *pitch};
    }

private:
    std::shared_ptr<CaptureDevice> device_;
    std::unique_ptr<StagingTexture> staging_;
    std::uint32_t staging_width_ = 0, staging_height_ = 0;
    OpenedSession opened_;
};

class FrameCounter final : public FrameCountingCapture {
public:
    FrameCounter(std::shared_ptr<CountedFrames> counted, OpenedSession opened, std::int64_t token)
        : counted_(std::move(counted)), opened_(std::move(opened)), token_(token) {}
    // The handler may still be running on a pool thread: it holds the count itself.
    ~FrameCounter() override { opened_.pool->remove_frame_arrived(token_); }

    std::uint64_t frames() const override { return counted_->frames.load(std::memory_order_relaxed); }

private:
    std::shared_ptr<CountedFrames> counted_;
    OpenedSession opened_;
    std::int64_t token_;
};

}  // namespace

GraphicsCapture::GraphicsCapture(std::unique_ptr<GraphicsCaptureApi> api) : api_(std::move(api)) {}

std::expected<void, std::string> GraphicsCapture::init_graphics() {
    if (device_) return {};
    // Activation needs the thread in an apartment, so the runtime comes up
    // before the question is asked; once, as every RoInitialize counts.
    if (!runtime_initialized_) {
        api_->initialize_runtime();
        runtime_initialized_ = true;
    }
    if (!api_->capture_supported()) return std::unexpected(std::string(kWindowCaptureUnsupported));
    auto device = api_->create_device();
    if (!device) return std::unexpected("Could not initialise Direct3D: " + device.error());
    // The lens uses the immediate context on this thread while the counter's
    // pool delivers and closes frames of the same device on the system's.
    if (auto protection = (*device)->protect_multithreaded(); !protection)
        capture_log()->warn("could not switch on the device's multithread protection: {}", protection.error());
    device_ = std::move(*device);
    request_borderless_access();
    return {};
}

void GraphicsCapture::request_borderless_access() {
    // The system may ask the user: the answer comes when it comes, and
    // only sessions opened after an "allowed" lose their border.
    borderless_ = std::make_shared<std::atomic<Borderless>>(Borderless::waiting);
    const bool asked = api_->request_borderless_access([answer = borderless_](bool allowed) {
        answer->store(allowed ? Borderless::allowed : Borderless::refused);
        if (allowed)
            capture_log()->info("borderless capture allowed");
        else
            capture_log()->info("borderless capture refused: captured windows keep their border");
    });
    if (!asked) borderless_->store(Borderless::not_offered);
}

bool GraphicsCapture::border_switched_off() const {
    // Without GraphicsCaptureAccess the switch is tried anyway, and ignored.
    const Borderless answer = borderless_ ? borderless_->load() : Borderless::not_offered;
    return answer == Borderless::not_offered || answer == Borderless::allowed;
}

std::expected<std::unique_ptr<CaptureSession>, std::string> GraphicsCapture::open_capture(WindowHandle window) {
    if (!device_) return std::unexpected(std::string(kWindowCaptureUnsupported));
    auto opened = open_session(*api_, *device_, window, kLensTexts, border_switched_off());
    if (!opened) return std::unexpected(std::move(opened.error()));
    if (auto started = opened->session->start_capture(); !started)
        return std::unexpected("could not start capture: " + started.error());
    return std::make_unique<LensCapture>(device_, std::move(*opened));
}

std::expected<std::unique_ptr<FrameCountingCapture>, std::string> GraphicsCapture::count_frames(WindowHandle window) {
    if (!device_) return std::unexpected(std::string(kWindowCaptureUnsupported));
    auto opened = open_session(*api_, *device_, window, kCounterTexts, border_switched_off());
    if (!opened) return std::unexpected(std::move(opened.error()));
    auto counted = std::make_shared<CountedFrames>();
    counted->pool_size = opened->size;
    const auto token =
        opened->pool->add_frame_arrived([counted](FrameSource& pool) { on_fps_frame_arrived(pool, *counted); });
    if (!token) return std::unexpected("could not subscribe to FPS frames: " + token.error());
    if (auto started = opened->session->start_capture(); !started) {
        opened->pool->remove_frame_arrived(*token);
        return std::unexpected("could not start FPS capture: " + started.error());
    }
    return std::make_unique<FrameCounter>(std::move(counted), std::move(*opened), *token);
}

void on_fps_frame_arrived(FrameSource& pool, CountedFrames& counted) {
    while (auto frame = pool.try_get_next_frame()) {
        counted.frames.fetch_add(1, std::memory_order_relaxed);
        {
            std::lock_guard guard(counted.pool_lock);
            follow_content_size(pool, *frame, counted.pool_size);
        }
        frame->close();
    }
}

}  // namespace pexlor::overlay
