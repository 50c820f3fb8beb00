#pragma once
// Windows.Graphics.Capture and the Direct3D 11 device under it, one call of
// the system each. An error is the system's text for the failure ("Access is
// denied. (0x80070005)"); what it means for the user is said above the port
// (overlay/capture/graphics_capture.cpp). The Win32 backend is
// overlay/capture/win32/window_capture.cpp; tests script it.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "overlay/capture/window_capture_ports.hpp"

namespace pexlor::overlay {

struct CaptureItemSize {
    std::int32_t width = 0, height = 0;

    friend bool operator==(const CaptureItemSize&, const CaptureItemSize&) = default;
};

// A frame's Direct3D 11 texture.
class FrameTexture {
public:
    virtual ~FrameTexture() = default;
};

// A texture the CPU can read, of the size it was made with.
class StagingTexture {
public:
    virtual ~StagingTexture() = default;
};

// One captured frame; destroying it drops the reference, close() gives the
// buffer back to its pool.
class CaptureFrame {
public:
    virtual ~CaptureFrame() = default;
    // SystemRelativeTime in 100 ns units; none when it cannot be read.
    virtual std::optional<std::int64_t> system_relative_time() = 0;
    // Surface, its IDirect3DDxgiInterfaceAccess, then the texture; none on any failure.
    virtual std::unique_ptr<FrameTexture> texture() = 0;
    // ContentSize: the window's size when the frame was taken; none when it cannot be read.
    virtual std::optional<CaptureItemSize> content_size() = 0;
    // IClosable; a failure is ignored.
    virtual void close() = 0;
};

// What a frame-arrival handler may ask of the pool that called it.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // TryGetNextFrame; null when no frame waits or the call fails.
    virtual std::unique_ptr<CaptureFrame> try_get_next_frame() = 0;
    // Recreate on the same device, B8G8R8A8UIntNormalized, 2 buffers, `size`.
    virtual std::expected<void, std::string> recreate(CaptureItemSize size) = 0;
};

// Runs on system thread-pool threads, never on the one that registered it.
using FrameArrivedHandler = std::function<void(FrameSource&)>;

// A GraphicsCaptureSession; destroying it closes it.
class GraphicsSession {
public:
    virtual ~GraphicsSession() = default;
    // False when this Windows does not offer the setting or it failed.
    virtual bool set_cursor_capture_enabled(bool enabled) = 0;
    virtual bool set_border_required(bool required) = 0;
    virtual std::expected<void, std::string> start_capture() = 0;
};

// A GraphicsCaptureItem.
class CaptureItem {
public:
    virtual ~CaptureItem() = default;
    virtual std::expected<CaptureItemSize, std::string> size() = 0;
};

// The GraphicsCaptureItem factory's IGraphicsCaptureItemInterop.
class CaptureItemInterop {
public:
    virtual ~CaptureItemInterop() = default;
    // CreateForWindow; success without an item is an error too.
    virtual std::expected<std::unique_ptr<CaptureItem>, std::string> create_for_window(WindowHandle window) = 0;
};

// A free-threaded Direct3D11CaptureFramePool; destroying it closes it.
class CaptureFramePool : public FrameSource {
public:
    // FrameArrived; the result is the registration's token.
    virtual std::expected<std::int64_t, std::string> add_frame_arrived(FrameArrivedHandler handler) = 0;
    virtual void remove_frame_arrived(std::int64_t token) = 0;
    // `item` comes from the same GraphicsCaptureApi.
    virtual std::expected<std::unique_ptr<GraphicsSession>, std::string> create_capture_session(CaptureItem& item) = 0;
};

// The Direct3D 11 device, its immediate context and the WinRT device made from it.
class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    // ID3D10Multithread::SetMultithreadProtected(TRUE); an error when the
    // device has no ID3D10Multithread.
    virtual std::expected<void, std::string> protect_multithreaded() = 0;
    // CreateFreeThreaded: B8G8R8A8UIntNormalized, 2 buffers, `size`.
    virtual std::expected<std::unique_ptr<CaptureFramePool>, std::string> create_frame_pool(CaptureItemSize size) = 0;
    // CreateTexture2D of a B8G8R8A8 staging texture with CPU read access;
    // "no staging texture" when it succeeds without one.
    virtual std::expected<std::unique_ptr<StagingTexture>, std::string> ensure_staging_texture(
        std::uint32_t width, std::uint32_t height) = 0;
    // CopySubresourceRegion of `box` from the frame to the staging texture's corner.
    virtual void copy_region(StagingTexture& to, FrameTexture& from, const LensRegion& box) = 0;
    // Map for reading, `rows` rows of the row pitch copied into `bytes`, Unmap.
    // The row pitch, or none when Map fails.
    virtual std::optional<std::uint32_t> read_staging(StagingTexture& texture, std::uint32_t rows,
                                                      std::vector<std::uint8_t>& bytes) = 0;
};

// The activation factories and the device.
class GraphicsCaptureApi {
public:
    virtual ~GraphicsCaptureApi() = default;
    // RoInitialize with the multithreaded apartment; a failure is ignored.
    virtual void initialize_runtime() = 0;
    // The GraphicsCaptureSession statics' IsSupported; false when asking fails.
    virtual bool capture_supported() = 0;
    // D3D11CreateDevice with BGRA support, then CreateDirect3D11DeviceFromDXGIDevice.
    virtual std::expected<std::shared_ptr<CaptureDevice>, std::string> create_device() = 0;
    virtual std::expected<std::unique_ptr<CaptureItemInterop>, std::string> item_interop() = 0;
    // GraphicsCaptureAccess.RequestAccessAsync(Borderless), Windows 10 build
    // 20348 and later. False when the system does not offer it or the
    // request fails; otherwise `answered` runs once, maybe on a system
    // thread and maybe before this returns, true when the answer is Allowed.
    virtual bool request_borderless_access(std::function<void(bool allowed)> answered) = 0;
};

}  // namespace pexlor::overlay
