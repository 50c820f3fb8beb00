// Window capture over DXGI Desktop Duplication: the output that shows the
// window is duplicated and the lens region cropped from it on the GPU.
#include "overlay/win32/window_capture.hpp"

#include <windows.h>
#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "system/common/named_thread.hpp"
#include "system/common/system_error.hpp"
#include "overlay/engine/desktop_copy.hpp"
#include "system/log/logging.hpp"

namespace pexlor::overlay::win32 {

namespace {

using Microsoft::WRL::ComPtr;

// Returned when the version check fails, and also by duplicate when init_graphics has not
// succeeded yet.
constexpr const char* kUnsupported = "This version of Windows does not support window capture.";

std::shared_ptr<spdlog::logger> capture_log() { return pexlor::log::logger("pexlor_overlay::capture"); }

// WDA_EXCLUDEFROMCAPTURE came with Windows 10 2004 (build 19041); without it
// the lens would capture itself.
bool exclude_from_capture_offered() {
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    // ntdll is loaded in every Windows process, and GetModuleHandleW adds no reference, so nothing
    // has to be freed.
    const auto ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto get_version = ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                                         reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                                   : nullptr;
    // An unknown version counts as unsupported, here and when the call itself fails.
    if (get_version == nullptr) return false;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (get_version(&version) != 0) return false;
    if (version.dwMajorVersion != 10) return version.dwMajorVersion > 10;
    // Build 10.0.19041 passes and 10.0.18363 does not; 6.3 was already refused by the major
    // version above, and a major version over 10 accepted.
    return version.dwMinorVersion > 0 || version.dwBuildNumber >= 19041;
}

// Ticks per second of the performance counter, the clock of LastPresentTime. It is fixed while the
// system runs, so one reading per session is enough.
std::int64_t performance_frequency() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

// Pixels take three steps: take_frame copies a changed desktop image into kept_, copy_region crops
// the lens part into staging_, and the mapped staging texture is copied to the caller's bytes.
// Sessions on one adapter share its device and so its immediate context, which Direct3D 11 does
// not let two threads use at once.
class DuplicationSession final : public CaptureSession {
public:
    DuplicationSession(ComPtr<ID3D11Device> device, ComPtr<IDXGIOutput1> output,
                       ComPtr<IDXGIOutputDuplication> duplication, OutputRect bounds)
        : device_(std::move(device)),
          output_(std::move(output)),
          duplication_(std::move(duplication)),
          bounds_(bounds),
          frequency_(performance_frequency()) {
        device_->GetImmediateContext(&context_);
    }

    // Gives nullopt when there is nothing new to show, or when the copy fails. With reread set,
    // the last kept image is cropped again, which serves a lens that moves over a still desktop;
    // frame_time is then empty.
    std::optional<RegionCopy> read_region(const WindowBounds& window, const LensRegion& region, bool reread,
                                          std::vector<std::uint8_t>& bytes) override {
        std::optional<std::int64_t> frame_time;
        // The order matters: reopen runs when there is no duplication, and take_frame dereferences
        // duplication_, so it must not run after a failed reopen.
        const bool fresh = (duplication_ || reopen()) && take_frame(frame_time);
        if (!fresh && !(reread && kept_)) return std::nullopt;
        return copy_region(window, region, frame_time, bytes);
    }

private:
    // After ACCESS_LOST (a mode change, the secure desktop) the duplication
    // must be made anew; until then the lens keeps its picture.
    bool reopen() {
        const HRESULT result = output_->DuplicateOutput(device_.Get(), &duplication_);
        if (FAILED(result)) {
            // Reopening is tried again on each read, so a long spell on the secure desktop would
            // otherwise fill the log. A success arms the warning again.
            if (!reopen_failed_) capture_log()->warn("{}", system::system_error_text("DuplicateOutput", result));
            reopen_failed_ = true;
            return false;
        }
        reopen_failed_ = false;
        return true;
    }

    // One frame at most; true when the desktop image changed into `kept_`.
    bool take_frame(std::optional<std::int64_t>& frame_time) {
        DXGI_OUTDUPL_FRAME_INFO info{};
        ComPtr<IDXGIResource> resource;
        // A timeout of 0 returns at once, so a still desktop does not hold up the caller.
        const HRESULT result = duplication_->AcquireNextFrame(0, &info, &resource);
        if (result == DXGI_ERROR_WAIT_TIMEOUT) return false;
        if (result == DXGI_ERROR_ACCESS_LOST) {
            // The null pointer is the signal for the next read_region to call reopen.
            duplication_.Reset();
            return false;
        }
        if (FAILED(result)) {
            capture_log()->warn("{}", system::system_error_text("AcquireNextFrame", result));
            return false;
        }
        // Released in this pass whatever happens: the system holds the next
        // frame until then.
        struct Release {
            // Declared after the failure returns because a frame is held from here on. The raw
            // pointer stays valid, as nothing below resets duplication_.
            IDXGIOutputDuplication* duplication;
            ~Release() { duplication->ReleaseFrame(); }
        } release{duplication_.Get()};
        // A time of 0: only the pointer moved; the image is as it was.
        if (info.LastPresentTime.QuadPart == 0) return false;
        ComPtr<ID3D11Texture2D> frame;
        if (resource == nullptr || FAILED(resource.As(&frame))) return false;
        // keep fails with kept_ null, so read_region has no older image to fall back on and
        // returns nullopt.
        if (!keep(frame.Get())) return false;
        frame_time = ticks_to_100ns(info.LastPresentTime.QuadPart, frequency_);
        return true;
    }

    // The frame's textures are the system's until ReleaseFrame: a copy is
    // kept on the GPU so that a still window can be read again.
    bool keep(ID3D11Texture2D* frame) {
        D3D11_TEXTURE2D_DESC description{};
        frame->GetDesc(&description);
        if (kept_) {
            D3D11_TEXTURE2D_DESC kept{};
            kept_->GetDesc(&kept);
            // CopyResource needs equal sizes and compatible formats, so a change from 1920x1080 to
            // 1280x720, say, discards the old copy.
            if (kept.Width != description.Width || kept.Height != description.Height ||
                kept.Format != description.Format)
                kept_.Reset();
        }
        if (!kept_) {
            // Size, format and sample count stay those of the frame. The rest is set for a plain
            // GPU texture that is just copied to and from, so it needs no binding, CPU access or
            // sharing.
            description.MipLevels = 1;
            description.ArraySize = 1;
            description.Usage = D3D11_USAGE_DEFAULT;
            description.BindFlags = 0;
            description.CPUAccessFlags = 0;
            description.MiscFlags = 0;
            if (const HRESULT result = device_->CreateTexture2D(&description, nullptr, &kept_); FAILED(result)) {
                capture_log()->warn("{}", system::system_error_text("kept image", result));
                return false;
            }
        }
        // The copy is issued while the frame is still held: Release in take_frame runs after this
        // returns.
        context_->CopyResource(kept_.Get(), frame);
        return true;
    }

    // Reuses the texture while both sides are large enough. A 200x100 texture serves a 150x80
    // region, but 300x50 replaces it with one of exactly 300x50, and 200x100 then needs a new one
    // again.
    bool ensure_staging_texture(std::uint32_t width, std::uint32_t height) {
        if (staging_ && staging_width_ >= width && staging_height_ >= height) return true;
        staging_.Reset();
        D3D11_TEXTURE2D_DESC description{};
        description.Width = width;
        description.Height = height;
        description.MipLevels = 1;
        description.ArraySize = 1;
        // DuplicateOutput delivers the desktop in this format, and the region copy does not
        // convert between formats.
        description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        description.SampleDesc.Count = 1;
        description.Usage = D3D11_USAGE_STAGING;
        description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        const HRESULT result = device_->CreateTexture2D(&description, nullptr, &staging_);
        if (FAILED(result) || !staging_) {
            capture_log()->warn("staging texture: {}",
                                FAILED(result) ? system::system_error_text("CreateTexture2D", result) : "no staging texture");
            // With staging_ null the recorded sizes are not consulted, so they can stay stale
            // until the next success.
            staging_.Reset();
            return false;
        }
        staging_width_ = width;
        staging_height_ = height;
        return true;
    }

    // Crops the region out of kept_, which must not be null, and reads it back. The returned pitch
    // tells the caller how far apart the rows in bytes are.
    std::optional<RegionCopy> copy_region(const WindowBounds& window, const LensRegion& region,
                                          std::optional<std::int64_t> frame_time, std::vector<std::uint8_t>& bytes) {
        // The corners must be ordered, x0 <= x1 and y0 <= y1: the differences are unsigned and
        // would wrap.
        const std::uint32_t width = region.x1 - region.x0, height = region.y1 - region.y0;
        if (!ensure_staging_texture(width, height)) return std::nullopt;
        const auto placed = desktop_copy(region, window, bounds_);
        if (placed) {
            // The right and bottom edges are exclusive; a 2D texture has a depth of one, hence
            // front 0 and back 1.
            const D3D11_BOX box{placed->source.x0, placed->source.y0, 0, placed->source.x1, placed->source.y1, 1};
            context_->CopySubresourceRegion(staging_.Get(), 0, placed->dest_x, placed->dest_y, 0, kept_.Get(), 0,
                                            &box);
        }
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Without the do-not-wait flag, Map blocks until the GPU has finished the copies, so the
        // pixels read below are complete.
        if (FAILED(context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return std::nullopt;
        // The pitch can exceed the region's width times 4: a 150-pixel region in a 200-pixel
        // texture has rows at least 800 bytes apart, not 600.
        const std::uint32_t pitch = mapped.RowPitch;
        bytes.resize(std::size_t{pitch} * height);
        std::memcpy(bytes.data(), mapped.pData, bytes.size());
        context_->Unmap(staging_.Get(), 0);
        // Works on the copy in bytes, so the texture can be unmapped first.
        clear_off_output(placed, width, height, pitch, bytes);
        return RegionCopy{frame_time, pitch};
    }

    // The staging texture outside the copied box holds older pixels: the part
    // of the window off the output shows nothing instead.
    static void clear_off_output(const std::optional<DesktopCopy>& placed, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t pitch, std::vector<std::uint8_t>& bytes) {
        // For a region 100 wide whose first 20 columns lie off the output, dest_x is 20 and the
        // source 80 wide: x0 is 20 and x1 100, so 80 bytes are cleared on the left of a copied row
        // and none on the right.
        const std::uint32_t x0 = placed ? placed->dest_x : 0;
        const std::uint32_t y0 = placed ? placed->dest_y : 0;
        const std::uint32_t x1 = placed ? x0 + (placed->source.x1 - placed->source.x0) : 0;
        const std::uint32_t y1 = placed ? y0 + (placed->source.y1 - placed->source.y0) : 0;
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* row = bytes.data() + std::size_t{y} * pitch;
            // With nothing placed, y0 and y1 are both 0 and every row is cleared whole.
            if (y < y0 || y >= y1) {
                std::memset(row, 0, std::size_t{width} * 4);
                continue;
            }
            std::memset(row, 0, std::size_t{x0} * 4);
            // The copied box must end within the region: width - x1 is unsigned. Padding beyond
            // the width is left as it is.
            std::memset(row + std::size_t{x1} * 4, 0, std::size_t{width - x1} * 4);
        }
    }

    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<IDXGIOutput1> output_;
    ComPtr<IDXGIOutputDuplication> duplication_;  // null after ACCESS_LOST until reopened
    // The output's rectangle in desktop coordinates, which desktop_copy needs to place the window
    // on it.
    OutputRect bounds_;
    std::int64_t frequency_;
    // The last whole output image; null until a first changed frame has been copied.
    ComPtr<ID3D11Texture2D> kept_;
    ComPtr<ID3D11Texture2D> staging_;
    // The size staging_ was made with, which can be larger than the current region.
    std::uint32_t staging_width_ = 0, staging_height_ = 0;
    bool reopen_failed_ = false;  // one warning per run of failed reopenings
};

// Duplication has no frame-arrived callback: a thread of its own waits in
// AcquireNextFrame, so the count is not capped at the overlay loop's rate.
class DuplicationFrameCounter final : public FrameCountingCapture {
public:
    DuplicationFrameCounter(ComPtr<ID3D11Device> device, ComPtr<IDXGIOutput1> output,
                            ComPtr<IDXGIOutputDuplication> duplication)
        : shared_(std::make_shared<Shared>()) {
        shared_->device = std::move(device);
        shared_->output = std::move(output);
        shared_->duplication = std::move(duplication);
    }
    // The flag must be set before the join, or the loop would not end. If start failed there is no
    // thread to join. A loop that is waiting to reopen first finishes its 250 ms sleep.
    ~DuplicationFrameCounter() override {
        shared_->stop = true;
        if (thread_) thread_->join();  // within one acquire timeout
    }
    // Kept apart from the constructor so that a failed spawn can be returned as an error. The
    // lambda holds its own reference to the shared state.
    std::expected<void, std::string> start() {
        auto thread = system::NamedThread::spawn("pexlor-fps-capture", system::kDefaultThreadStack, [shared = shared_] { count(*shared); });
        if (!thread) return std::unexpected("could not subscribe to FPS frames: " + thread.error());
        thread_.emplace(std::move(*thread));
        return {};
    }
    // Relaxed order is enough, as no other data is published through the count. Presents that the
    // system merged into one acquired frame count once.
    std::uint64_t frames() const override { return shared_->frames.load(std::memory_order_relaxed); }

private:
    // Once the thread runs, the three pointers are used by it alone; stop and frames are the
    // members that cross threads, hence atomic.
    struct Shared {
        ComPtr<ID3D11Device> device;
        ComPtr<IDXGIOutput1> output;
        ComPtr<IDXGIOutputDuplication> duplication;
        std::atomic<bool> stop{false};
        std::atomic<std::uint64_t> frames{0};
    };

    static void count(Shared& shared) {
        while (!shared.stop) {
            if (!shared.duplication && FAILED(shared.output->DuplicateOutput(shared.device.Get(), &shared.duplication))) {
                Sleep(250);  // the secure desktop or a mode change; try again
                continue;
            }
            DXGI_OUTDUPL_FRAME_INFO info{};
            ComPtr<IDXGIResource> resource;
            // The 100 ms limit lets the loop look at stop even when the desktop is still.
            const HRESULT result = shared.duplication->AcquireNextFrame(100, &info, &resource);
            // No frame was acquired on this path or the two error paths below, so there is none to
            // release.
            if (result == DXGI_ERROR_WAIT_TIMEOUT) continue;
            if (result == DXGI_ERROR_ACCESS_LOST) {
                shared.duplication.Reset();
                continue;
            }
            if (FAILED(result)) {
                // Keeps a lasting error from turning the loop into a busy spin.
                Sleep(100);
                continue;
            }
            // A time of 0: only the pointer moved.
            if (info.LastPresentTime.QuadPart != 0) shared.frames.fetch_add(1, std::memory_order_relaxed);
            // Needed for pointer-only frames too: the next acquire fails while a frame is still
            // held.
            shared.duplication->ReleaseFrame();
        }
    }

    std::shared_ptr<Shared> shared_;
    std::optional<system::NamedThread> thread_;
};

// The output showing a window, with its adapter.
struct WindowOutput {
    // The device must be made on the adapter that owns the output, or DuplicateOutput refuses it.
    ComPtr<IDXGIAdapter1> adapter;
    ComPtr<IDXGIOutput1> output;
    OutputRect bounds;
};

// init_graphics must succeed before a session or counter can be made, since both go through
// duplicate, which needs factory_. output_showing and exclude_from_capture work without it.
class DuplicationCapture final : public WindowCaptureService {
public:
    std::expected<void, std::string> init_graphics() override {
        // Repeated calls cost nothing after a success; after a failure factory_ is still null and
        // the next call tries again.
        if (factory_) return {};
        if (!exclude_from_capture_offered()) return std::unexpected(std::string(kUnsupported));
        ComPtr<IDXGIFactory1> factory;
        if (const HRESULT result = CreateDXGIFactory1(IID_PPV_ARGS(&factory)); FAILED(result))
            return std::unexpected("Could not initialise Direct3D: " + system::system_error_text("CreateDXGIFactory1", result));
        factory_ = std::move(factory);
        return {};
    }

    std::expected<std::unique_ptr<CaptureSession>, std::string> capture_item_for_window(WindowHandle window) override {
        auto made = duplicate(window, "could not start capture: ");
        if (!made) return std::unexpected(std::move(made.error()));
        return std::make_unique<DuplicationSession>(std::move(made->device), std::move(made->output),
                                                    std::move(made->duplication), made->bounds);
    }

    // The duplication covers a whole output, so the count includes changes made by other windows
    // on it.
    std::expected<std::unique_ptr<FrameCountingCapture>, std::string> count_frames(WindowHandle window) override {
        auto made = duplicate(window, "could not create the FPS capture session: ");
        if (!made) return std::unexpected(std::move(made.error()));
        auto counter = std::make_unique<DuplicationFrameCounter>(std::move(made->device), std::move(made->output),
                                                                 std::move(made->duplication));
        // On failure the counter is destroyed here, with no thread to join.
        if (auto started = counter->start(); !started) return std::unexpected(std::move(started.error()));
        return counter;
    }

    std::optional<DisplayOutput> output_showing(WindowHandle window) override {
        const auto hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
        // A closed window gives nullopt rather than the monitor nearest to nothing.
        if (!IsWindow(hwnd)) return std::nullopt;
        // Nearest, as the duplication's own choice of output is.
        const HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
        if (monitor == nullptr) return std::nullopt;
        // The monitor handle serves as a plain number: two windows on the same monitor give the
        // same value.
        return static_cast<DisplayOutput>(reinterpret_cast<std::uintptr_t>(monitor));
    }

    void exclude_from_capture(std::span<const WindowHandle> windows, bool excluded) override {
        for (const WindowHandle window : windows) {
            if (window == 0) continue;
            const auto hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
            // Windows accepts this for windows of the calling process. A refusal is logged and the
            // remaining windows are still handled.
            if (!SetWindowDisplayAffinity(hwnd, excluded ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE))
                capture_log()->warn("{}", system::last_system_error("SetWindowDisplayAffinity"));
        }
    }

private:
    struct Duplicated {
        ComPtr<ID3D11Device> device;
        ComPtr<IDXGIOutput1> output;
        ComPtr<IDXGIOutputDuplication> duplication;
        OutputRect bounds;
    };

    // The duplication of the output that shows the window; `refused` heads
    // DuplicateOutput's error.
    std::expected<Duplicated, std::string> duplicate(WindowHandle window, std::string_view refused) {
        // Checked first because output_of dereferences the factory.
        if (!factory_) return std::unexpected(std::string(kUnsupported));
        auto found = output_of(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)));
        if (!found) return std::unexpected("could not capture that window: " + found.error());
        auto device = device_for(found->adapter.Get());
        if (!device) return std::unexpected(std::move(device.error()));
        ComPtr<IDXGIOutputDuplication> duplication;
        if (const HRESULT result = found->output->DuplicateOutput(device->Get(), &duplication); FAILED(result))
            return std::unexpected(std::string(refused) + system::system_error_text("DuplicateOutput", result));
        return Duplicated{std::move(*device), std::move(found->output), std::move(duplication), found->bounds};
    }

    std::expected<WindowOutput, std::string> output_of(HWND window) {
        // The error text is built from a fixed code, not from the thread's last error.
        if (!IsWindow(window)) return std::unexpected(system::system_error_text("IsWindow", system::hresult_from_win32(ERROR_INVALID_WINDOW_HANDLE)));
        const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        ComPtr<IDXGIAdapter1> adapter;
        // Both loops drop the previous object before asking for the next one and end when the
        // index runs past the last.
        for (UINT a = 0; factory_->EnumAdapters1(a, &adapter) != DXGI_ERROR_NOT_FOUND; ++a, adapter.Reset()) {
            ComPtr<IDXGIOutput> output;
            for (UINT o = 0; adapter->EnumOutputs(o, &output) != DXGI_ERROR_NOT_FOUND; ++o, output.Reset()) {
                DXGI_OUTPUT_DESC description{};
                // A window spread over two monitors matches one of them: MonitorFromWindow picks
                // the monitor with the largest overlap.
                if (FAILED(output->GetDesc(&description)) || description.Monitor != monitor) continue;
                WindowOutput found;
                // DuplicateOutput belongs to IDXGIOutput1, which the enumerated interface has to
                // be queried for.
                if (const HRESULT result = output.As(&found.output); FAILED(result))
                    return std::unexpected(system::system_error_text("IDXGIOutput1", result));
                found.adapter = adapter;
                const RECT& r = description.DesktopCoordinates;
                // Values can be negative: a 1920-pixel-wide monitor left of the primary one has
                // left -1920 and right 0.
                found.bounds = {r.left, r.top, r.right, r.bottom};
                return found;
            }
        }
        return std::unexpected(std::string("no display output shows the window"));
    }

    // One device per adapter, made on first use and kept while the thread runs.
    std::expected<ComPtr<ID3D11Device>, std::string> device_for(IDXGIAdapter1* adapter) {
        DXGI_ADAPTER_DESC1 description{};
        adapter->GetDesc1(&description);
        // Adapters are matched by LUID, since each enumeration can hand out a different object for
        // the same adapter. The structure has no comparison of its own, so both halves are
        // compared.
        for (const auto& [luid, device] : devices_)
            if (luid.LowPart == description.AdapterLuid.LowPart && luid.HighPart == description.AdapterLuid.HighPart)
                return device;
        ComPtr<ID3D11Device> device;
        ComPtr<ID3D11DeviceContext> context;
        // The driver type must be UNKNOWN when an adapter is given; Direct3D rejects other types
        // with it.
        const HRESULT result = D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                                                 D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, D3D11_SDK_VERSION,
                                                 &device, nullptr, &context);
        if (FAILED(result))
            return std::unexpected("Could not initialise Direct3D: " + system::system_error_text("D3D11CreateDevice", result));
        if (!device) return std::unexpected(std::string("Could not initialise Direct3D: no D3D11 device was returned"));
        // The context is checked here and then let go; a session fetches it again from the device.
        if (!context)
            return std::unexpected(std::string("Could not initialise Direct3D: no D3D11 context was returned"));
        // Stored after all checks have passed, so a failed attempt is made afresh next time.
        devices_.emplace_back(description.AdapterLuid, device);
        return device;
    }

    // Null until init_graphics succeeds.
    ComPtr<IDXGIFactory1> factory_;
    std::vector<std::pair<LUID, ComPtr<ID3D11Device>>> devices_;
};

}  // namespace

// The service comes back without a factory, so init_graphics has to be called before capturing.
std::unique_ptr<WindowCaptureService> make_duplication_capture() { return std::make_unique<DuplicationCapture>(); }

}  // namespace pexlor::overlay::win32
