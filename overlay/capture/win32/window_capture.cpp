// Windows.Graphics.Capture of one window and the Direct3D 11 device under it.
// The Windows Runtime's functions are looked up in combase.dll when capture
// is first asked for, so a start that never captures does not load it.
#include "overlay/capture/win32/window_capture.hpp"

#include <windows.h>
#include <d3d10.h>
#include <d3d11.h>
#include <dxgi.h>
#include <roapi.h>
#include <winstring.h>
#include <wrl/client.h>

#include <atomic>
#include <cstring>

#include "overlay/capture/win32/graphics_capture_abi.hpp"
#include "system/common/system_error.hpp"

namespace pexlor::overlay::win32 {

namespace {

using Microsoft::WRL::ComPtr;

// The cast keeps the bit pattern, so E_POINTER, negative as a signed number, is looked up and
// shown as 0x80004003.
std::string hresult_text(HRESULT result) {
    const auto code = static_cast<std::uint32_t>(result);
    return system::describe_system_error(system::system_message(code), code);
}

// A call that succeeded without giving its object.
constexpr HRESULT kNoObject = E_POINTER;

// `from` must not be null. Whatever `to` held is released first, and the reference QueryInterface
// adds then belongs to `to`.
template <typename T>
HRESULT query(IUnknown* from, const GUID& iid, ComPtr<T>& to) {
    return from->QueryInterface(iid, reinterpret_cast<void**>(to.ReleaseAndGetAddressOf()));
}

// One table of the three runtime functions, shared by the whole process. The library is not
// unloaded again, so the pointers stay good. Each call checks the pointers it needs and gives
// missing_ without them, so a system that lacks the functions looks to callers like an ordinary
// failed HRESULT.
class Runtime {
public:
    static const Runtime& get() {
        // The first call runs the constructor, and threads that arrive meanwhile wait for it. The
        // object is const from then on, so it is read without a lock.
        static const Runtime runtime;
        return runtime;
    }

    // Applies to the calling thread only. A thread already in another kind of apartment gets a
    // failure and stays in the one it has.
    HRESULT initialize() const {
        return initialize_ != nullptr ? initialize_(RO_INIT_MULTITHREADED) : missing_;
    }

    // Fetches the activation factory of a runtime class, already as the interface `iid`. On
    // success `to` is never null, so callers test the result alone.
    template <typename T>
    HRESULT factory(const wchar_t* class_name, const GUID& iid, ComPtr<T>& to) const {
        if (factory_ == nullptr || reference_ == nullptr) return missing_;
        // The string made here is only a view of class_name with its bookkeeping in `header`:
        // nothing is allocated or has to be deleted, but both must stay in place until factory_
        // returns.
        HSTRING_HEADER header{};
        HSTRING name = nullptr;
        // The length leaves out the terminator, yet the call needs one at that position, so
        // class_name must be null-terminated.
        const HRESULT made = reference_(class_name, static_cast<UINT32>(std::wcslen(class_name)), &header, &name);
        if (FAILED(made)) return made;
        const HRESULT result = factory_(name, iid, reinterpret_cast<void**>(to.ReleaseAndGetAddressOf()));
        if (SUCCEEDED(result) && !to) return kNoObject;
        return result;
    }

private:
    Runtime() {
        const HMODULE combase = LoadLibraryW(L"combase.dll");
        if (combase == nullptr) {
            // Read straight after the failed load, before another call can change it. It replaces
            // the default in missing_, so each later call reports why the library did not load.
            missing_ = HRESULT_FROM_WIN32(GetLastError());
            return;
        }
        // A name the library does not export leaves its pointer null. The step through void*
        // avoids a compiler warning about casting between unrelated function types.
        initialize_ = reinterpret_cast<decltype(initialize_)>(
            reinterpret_cast<void*>(GetProcAddress(combase, "RoInitialize")));
        factory_ = reinterpret_cast<decltype(factory_)>(
            reinterpret_cast<void*>(GetProcAddress(combase, "RoGetActivationFactory")));
        reference_ = reinterpret_cast<decltype(reference_)>(
            reinterpret_cast<void*>(GetProcAddress(combase, "WindowsCreateStringReference")));
    }

    // decltype does not evaluate its operand, so the headers give the exact signatures without the
    // program importing the functions.
    decltype(&RoInitialize) initialize_ = nullptr;
    decltype(&RoGetActivationFactory) factory_ = nullptr;
    decltype(&WindowsCreateStringReference) reference_ = nullptr;
    // Stands when the library loaded but lacks a function.
    HRESULT missing_ = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
};

// Close() on anything that offers IClosable; a failure is ignored.
void close_object(IUnknown* object) {
    if (object == nullptr) return;
    ComPtr<abi::IClosable> closable;
    // Close ends the object's work at once, even while other references keep the object itself
    // alive.
    if (SUCCEEDED(query(object, abi::kIID_IClosable, closable))) closable->Close();
}

// Refers to a surface of the frame pool, not to a copy. The reference keeps the texture alive but
// not its picture: once the frame is closed the pool may draw a later frame into it, so
// copy_region has to come before close().
class Texture final : public FrameTexture {
public:
    explicit Texture(ComPtr<ID3D11Texture2D> texture) : texture(std::move(texture)) {}
    ComPtr<ID3D11Texture2D> texture;
};

// A texture the CPU can read. Device casts StagingTexture back to this type unchecked, so it must
// be given only objects from its own ensure_staging_texture.
class Staging final : public StagingTexture {
public:
    explicit Staging(ComPtr<ID3D11Texture2D> texture) : texture(std::move(texture)) {}
    ComPtr<ID3D11Texture2D> texture;
};

// One frame taken from the pool. While it is held, one of the pool's two buffers is in use;
// close() hands that back without waiting for the last reference to go.
class Frame final : public CaptureFrame {
public:
    explicit Frame(ComPtr<abi::IDirect3D11CaptureFrame> frame) : frame_(std::move(frame)) {}

    // In units of 100 ns: two frames of a window drawn 60 times a second lie about 166,667 apart.
    std::optional<std::int64_t> system_relative_time() override {
        abi::TimeSpan time{};
        if (FAILED(frame_->get_SystemRelativeTime(&time))) return std::nullopt;
        return time.Duration;
    }
    // Goes from the runtime's surface through its DXGI access interface to the Direct3D texture
    // beneath. A failure at any step gives null.
    std::unique_ptr<FrameTexture> texture() override {
        ComPtr<abi::IDirect3DSurface> surface;
        if (FAILED(frame_->get_Surface(surface.GetAddressOf())) || !surface) return nullptr;
        ComPtr<abi::IDirect3DDxgiInterfaceAccess> access;
        if (FAILED(query(surface.Get(), abi::kIID_IDirect3DDxgiInterfaceAccess, access))) return nullptr;
        ComPtr<ID3D11Texture2D> texture;
        if (FAILED(access->GetInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf()))) ||
            !texture)
            return nullptr;
        return std::make_unique<Texture>(std::move(texture));
    }
    // The window's size when the frame was taken, which can differ from the texture's. If a window
    // grows from 800 x 600 to 1000 x 700, this says 1000 x 700 while the texture stays 800 x 600
    // until the pool is recreated.
    std::optional<CaptureItemSize> content_size() override {
        abi::SizeInt32 size{};
        if (FAILED(frame_->get_ContentSize(&size))) return std::nullopt;
        return CaptureItemSize{size.Width, size.Height};
    }
    void close() override { close_object(frame_.Get()); }

private:
    ComPtr<abi::IDirect3D11CaptureFrame> frame_;
};

// An empty pool is a success without a frame, so null means either that none is waiting or that
// the call failed.
std::unique_ptr<CaptureFrame> next_frame(abi::IDirect3D11CaptureFramePool* pool) {
    ComPtr<abi::IDirect3D11CaptureFrame> frame;
    if (FAILED(pool->TryGetNextFrame(frame.GetAddressOf())) || !frame) return nullptr;
    return std::make_unique<Frame>(std::move(frame));
}

// Gives the pool new buffers and keeps its sessions and handlers. Format and buffer count repeat
// those of create_frame_pool, so only the size changes. The format must also stay that of the
// staging texture, as the copy between them converts nothing.
std::expected<void, std::string> recreate_pool(abi::IDirect3D11CaptureFramePool* pool, abi::IDirect3DDevice* device,
                                               CaptureItemSize size) {
    if (const HRESULT result = pool->Recreate(device, abi::DirectXPixelFormat_B8G8R8A8UIntNormalized, 2,
                                              abi::SizeInt32{size.width, size.height});
        FAILED(result))
        return std::unexpected(hresult_text(result));
    return {};
}

// The pool as the handler sees it, for the length of one call.
class SenderFrames final : public FrameSource {
public:
    SenderFrames(abi::IDirect3D11CaptureFramePool* pool, abi::IDirect3DDevice* device) : pool_(pool), device_(device) {}
    std::unique_ptr<CaptureFrame> try_get_next_frame() override { return next_frame(pool_); }
    std::expected<void, std::string> recreate(CaptureItemSize size) override {
        return recreate_pool(pool_, device_, size);
    }

private:
    // Both are borrowed: the system holds the sender during the call and the delegate holds the
    // device. A handler must therefore not keep this object.
    abi::IDirect3D11CaptureFramePool* pool_;
    abi::IDirect3DDevice* device_;
};

// A delegate of ours. Agile: the system calls it on its own threads.
template <typename Interface, const GUID& kIID>
class AgileDelegate : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // Answering to IAgileObject tells the system that it may call the delegate from any thread
        // without marshalling.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IAgileObject) || iid == kIID) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because the object may be gone by the time the count is returned.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Protected, so that outside code cannot delete a delegate that is still referenced. Virtual,
    // so that Release also destroys what the derived class holds.
    virtual ~AgileDelegate() = default;

private:
    // Starts at one for the creator, who hands that reference to a ComPtr with Attach.
    std::atomic<ULONG> references_{1};
};

// Passes the pool's event on to a FrameArrivedHandler. It holds the device, which recreate needs,
// but takes the pool from each call: the pool holds the delegate, and a reference back would keep
// both alive.
class FrameArrivedDelegate final : public AgileDelegate<abi::IFrameArrivedHandler, abi::kIID_FrameArrivedHandler> {
public:
    FrameArrivedDelegate(FrameArrivedHandler handler, ComPtr<abi::IDirect3DDevice> device)
        : handler_(std::move(handler)), device_(std::move(device)) {}

    HRESULT STDMETHODCALLTYPE Invoke(abi::IDirect3D11CaptureFramePool* sender, IInspectable*) override {
        if (sender == nullptr) return S_OK;
        try {
            SenderFrames frames(sender, device_.Get());
            // Runs to its end before Invoke returns; `frames` lives on this stack.
            handler_(frames);
        } catch (...) {
            // Nothing may unwind into the system's thread.
        }
        return S_OK;
    }

private:
    FrameArrivedHandler handler_;
    ComPtr<abi::IDirect3DDevice> device_;
};

// Reduces the outcome of the access request to one bool: a refusal, a cancelled request and an
// error all count as not allowed.
class AccessAnsweredDelegate final
    : public AgileDelegate<abi::IAccessStatusCompletedHandler, abi::kIID_AccessStatusCompletedHandler> {
public:
    explicit AccessAnsweredDelegate(std::function<void(bool)> answered) : answered_(std::move(answered)) {}

    HRESULT STDMETHODCALLTYPE Invoke(abi::IAccessStatusOperation* operation, abi::AsyncStatus status) override {
        abi::AppCapabilityAccessStatus answer{};
        // The order matters: the results can be fetched only from an operation that has completed,
        // and `answer` means something only once GetResults succeeded.
        const bool allowed = operation != nullptr && status == abi::AsyncStatus_Completed &&
                             SUCCEEDED(operation->GetResults(&answer)) &&
                             answer == abi::AppCapabilityAccessStatus_Allowed;
        try {
            answered_(allowed);
        } catch (...) {
            // Nothing may unwind into the system's thread.
        }
        return S_OK;
    }

private:
    std::function<void(bool)> answered_;
};

class Session final : public GraphicsSession {
public:
    explicit Session(ComPtr<abi::IGraphicsCaptureSession> session) : session_(std::move(session)) {}
    // Closing here stops the capture even if something else still refers to the session.
    ~Session() override { close_object(session_.Get()); }

    // The setting belongs to an interface that older systems lack. False means that it was not
    // applied; the session can be started all the same.
    bool set_cursor_capture_enabled(bool enabled) override {
        ComPtr<abi::IGraphicsCaptureSession2> session;
        return SUCCEEDED(query(session_.Get(), abi::kIID_IGraphicsCaptureSession2, session)) &&
               SUCCEEDED(session->put_IsCursorCaptureEnabled(enabled));
    }
    // Works like the cursor setting, through a still later interface. Taking the border off also
    // depends on the permission that request_borderless_access asks for.
    bool set_border_required(bool required) override {
        ComPtr<abi::IGraphicsCaptureSession3> session;
        return SUCCEEDED(query(session_.Get(), abi::kIID_IGraphicsCaptureSession3, session)) &&
               SUCCEEDED(session->put_IsBorderRequired(required));
    }
    // Frames arrive only after this, so a handler added to the pool beforehand misses none.
    std::expected<void, std::string> start_capture() override {
        if (const HRESULT result = session_->StartCapture(); FAILED(result))
            return std::unexpected(hresult_text(result));
        return {};
    }

private:
    ComPtr<abi::IGraphicsCaptureSession> session_;
};

class Item final : public CaptureItem {
public:
    explicit Item(ComPtr<abi::IGraphicsCaptureItem> item) : item(std::move(item)) {}
    std::expected<CaptureItemSize, std::string> size() override {
        abi::SizeInt32 size{};
        if (const HRESULT result = item->get_Size(&size); FAILED(result)) return std::unexpected(hresult_text(result));
        return CaptureItemSize{size.Width, size.Height};
    }
    // Public because Pool::create_capture_session needs the system's own object.
    ComPtr<abi::IGraphicsCaptureItem> item;
};

class Interop final : public CaptureItemInterop {
public:
    explicit Interop(ComPtr<abi::IGraphicsCaptureItemInterop> interop) : interop_(std::move(interop)) {}
    // The handle travels as an integer and is widened to pointer size before it becomes an HWND.
    std::expected<std::unique_ptr<CaptureItem>, std::string> create_for_window(WindowHandle window) override {
        ComPtr<abi::IGraphicsCaptureItem> item;
        const HRESULT result =
            interop_->CreateForWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)),
                                      abi::kIID_IGraphicsCaptureItem, reinterpret_cast<void**>(item.GetAddressOf()));
        // A success without an item is reported as kNoObject, since the text for S_OK would
        // describe a success.
        if (FAILED(result) || !item) return std::unexpected(hresult_text(FAILED(result) ? result : kNoObject));
        return std::make_unique<Item>(std::move(item));
    }

private:
    ComPtr<abi::IGraphicsCaptureItemInterop> interop_;
};

// Owns the frame pool and shares the device, which Recreate asks for each time.
class Pool final : public CaptureFramePool {
public:
    Pool(ComPtr<abi::IDirect3D11CaptureFramePool> pool, ComPtr<abi::IDirect3DDevice> device)
        : pool_(std::move(pool)), device_(std::move(device)) {}
    ~Pool() override { close_object(pool_.Get()); }

    std::unique_ptr<CaptureFrame> try_get_next_frame() override { return next_frame(pool_.Get()); }
    std::expected<void, std::string> recreate(CaptureItemSize size) override {
        return recreate_pool(pool_.Get(), device_.Get(), size);
    }
    // The handler runs on the system's threads, possibly while this object is in use elsewhere.
    // The number returned is what remove_frame_arrived takes, on this same pool.
    std::expected<std::int64_t, std::string> add_frame_arrived(FrameArrivedHandler handler) override {
        ComPtr<abi::IFrameArrivedHandler> delegate;
        // Attach takes over the count of one that the delegate starts with. Plain assignment would
        // raise it to two, and the delegate would never be freed. After the return only the pool's
        // own reference is left.
        delegate.Attach(new FrameArrivedDelegate(std::move(handler), device_));
        EventRegistrationToken token{};
        if (const HRESULT result = pool_->add_FrameArrived(delegate.Get(), &token); FAILED(result))
            return std::unexpected(hresult_text(result));
        return token.value;
    }
    void remove_frame_arrived(std::int64_t token) override { pool_->remove_FrameArrived(EventRegistrationToken{token}); }
    // `item` must come from Interop::create_for_window, because the cast to Item is not checked.
    std::expected<std::unique_ptr<GraphicsSession>, std::string> create_capture_session(CaptureItem& item) override {
        ComPtr<abi::IGraphicsCaptureSession> session;
        const HRESULT result =
            pool_->CreateCaptureSession(static_cast<Item&>(item).item.Get(), session.GetAddressOf());
        if (FAILED(result) || !session) return std::unexpected(hresult_text(FAILED(result) ? result : kNoObject));
        return std::make_unique<Session>(std::move(session));
    }

private:
    ComPtr<abi::IDirect3D11CaptureFramePool> pool_;
    ComPtr<abi::IDirect3DDevice> device_;
};

// Holds one graphics device in three forms: the Direct3D device that makes textures, its immediate
// context that copies and maps them, and the runtime's wrapper that frame pools are made on.
// Frames and staging textures thus share a device, which copying between them requires.
class Device final : public CaptureDevice {
public:
    Device(ComPtr<ID3D11Device> device, ComPtr<ID3D11DeviceContext> context, ComPtr<abi::IDirect3DDevice> winrt)
        : device_(std::move(device)), context_(std::move(context)), winrt_(std::move(winrt)) {}

    std::expected<std::unique_ptr<CaptureFramePool>, std::string> create_frame_pool(CaptureItemSize size) override {
        ComPtr<abi::IDirect3D11CaptureFramePoolStatics2> statics;
        HRESULT result = Runtime::get().factory(L"Windows.Graphics.Capture.Direct3D11CaptureFramePool",
                                                abi::kIID_IDirect3D11CaptureFramePoolStatics2, statics);
        if (FAILED(result)) return std::unexpected(hresult_text(result));
        ComPtr<abi::IDirect3D11CaptureFramePool> pool;
        // A free-threaded pool needs no message loop on the calling thread and raises its event on
        // a worker thread of its own.
        result = statics->CreateFreeThreaded(winrt_.Get(), abi::DirectXPixelFormat_B8G8R8A8UIntNormalized, 2,
                                             abi::SizeInt32{size.width, size.height}, pool.GetAddressOf());
        if (FAILED(result) || !pool) return std::unexpected(hresult_text(FAILED(result) ? result : kNoObject));
        // The pool gets its own reference to the wrapper, so it may outlive this object.
        return std::make_unique<Pool>(std::move(pool), winrt_);
    }

    // The immediate context is not made for several threads at once. With this on, Direct3D takes
    // a lock around each call, but a sequence such as copy, map and unmap is still not one unit.
    std::expected<void, std::string> protect_multithreaded() override {
        ComPtr<ID3D10Multithread> multithread;
        if (const HRESULT result = device_.As(&multithread); FAILED(result)) return std::unexpected(hresult_text(result));
        multithread->SetMultithreadProtected(TRUE);  // gives the previous setting, not a result
        return {};
    }

    // Makes a new texture on every call, so a caller who wants to reuse one has to keep it. A
    // width or height of 0 comes back as an error.
    std::expected<std::unique_ptr<StagingTexture>, std::string> ensure_staging_texture(std::uint32_t width,
                                                                                    std::uint32_t height) override {
        D3D11_TEXTURE2D_DESC description{};
        description.Width = width;
        description.Height = height;
        description.MipLevels = 1;
        description.ArraySize = 1;
        description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        description.SampleDesc.Count = 1;
        // Staging memory is what the CPU can map for reading. It cannot be bound for drawing, so
        // BindFlags stays 0.
        description.Usage = D3D11_USAGE_STAGING;
        description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ComPtr<ID3D11Texture2D> texture;
        if (const HRESULT result = device_->CreateTexture2D(&description, nullptr, texture.GetAddressOf());
            FAILED(result))
            return std::unexpected(hresult_text(result));
        if (!texture) return std::unexpected(std::string("no staging texture"));
        return std::make_unique<Staging>(std::move(texture));
    }

    // The box is cut from the frame and lands in the corner of the staging texture: x 300 to 500
    // and y 100 to 250 fill its first 200 x 150 pixels. Depth 0 to 1 is the one layer of a flat
    // texture. The box must fit inside both textures.
    void copy_region(StagingTexture& to, FrameTexture& from, const LensRegion& box) override {
        const D3D11_BOX source{box.x0, box.y0, 0, box.x1, box.y1, 1};
        context_->CopySubresourceRegion(static_cast<Staging&>(to).texture.Get(), 0, 0, 0, 0,
                                        static_cast<Texture&>(from).texture.Get(), 0, &source);
    }

    // Gives the bytes between rows, which can exceed width * 4. A row of 200 pixels takes 800
    // bytes; with a pitch of 1024, 150 rows fill 153,600 bytes, and row y starts at y * 1024.
    // `rows` must not exceed the texture's height.
    std::optional<std::uint32_t> read_staging(StagingTexture& texture, std::uint32_t rows,
                                              std::vector<std::uint8_t>& bytes) override {
        ID3D11Texture2D* staging = static_cast<Staging&>(texture).texture.Get();
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Without a do-not-wait flag, Map blocks until the GPU has finished the copy issued before
        // it.
        if (FAILED(context_->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) return std::nullopt;
        bytes.resize(std::size_t{mapped.RowPitch} * rows);
        std::memcpy(bytes.data(), mapped.pData, bytes.size());
        // The texture has to be unmapped before the next copy into it. The pitch is still at hand
        // in the local `mapped`.
        context_->Unmap(staging, 0);
        return mapped.RowPitch;
    }

private:
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<abi::IDirect3DDevice> winrt_;
};

class Api final : public GraphicsCaptureApi {
public:
    // The result is dropped: where the runtime is missing, the later factory calls fail and report
    // it themselves.
    void initialize_runtime() override { Runtime::get().initialize(); }

    // A system without the runtime or without the class answers false, just like one that says it
    // does not support capture.
    bool capture_supported() override {
        ComPtr<abi::IGraphicsCaptureSessionStatics> statics;
        if (FAILED(Runtime::get().factory(L"Windows.Graphics.Capture.GraphicsCaptureSession",
                                          abi::kIID_IGraphicsCaptureSessionStatics, statics)))
            return false;
        boolean supported = false;
        return SUCCEEDED(statics->IsSupported(&supported)) && supported;
    }

    std::expected<std::shared_ptr<CaptureDevice>, std::string> create_device() override {
        ComPtr<ID3D11Device> device;
        ComPtr<ID3D11DeviceContext> context;
        // Takes the default adapter and the default feature levels, on hardware only. BGRA support
        // is asked for because the pool's surfaces are in that format.
        HRESULT result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                           D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, D3D11_SDK_VERSION,
                                           device.GetAddressOf(), nullptr, context.GetAddressOf());
        if (FAILED(result)) return std::unexpected(hresult_text(result));
        if (!device) return std::unexpected(std::string("no D3D11 device was returned"));
        if (!context) return std::unexpected(std::string("no D3D11 context was returned"));
        // The same device under its DXGI interface, the form from which the runtime's wrapper is
        // made.
        ComPtr<IDXGIDevice> dxgi;
        if (result = device.As(&dxgi); FAILED(result)) return std::unexpected(hresult_text(result));
        ComPtr<IInspectable> inspectable;
        result = CreateDirect3D11DeviceFromDXGIDevice(dxgi.Get(), inspectable.GetAddressOf());
        if (FAILED(result) || !inspectable)
            return std::unexpected(hresult_text(FAILED(result) ? result : kNoObject));
        ComPtr<abi::IDirect3DDevice> winrt;
        if (result = query(inspectable.Get(), abi::kIID_IDirect3DDevice, winrt); FAILED(result))
            return std::unexpected(hresult_text(result));
        return std::make_shared<Device>(std::move(device), std::move(context), std::move(winrt));
    }

    // The factory of the capture item class itself offers the interop interface, so no item has to
    // exist yet.
    std::expected<std::unique_ptr<CaptureItemInterop>, std::string> item_interop() override {
        ComPtr<abi::IGraphicsCaptureItemInterop> interop;
        if (const HRESULT result = Runtime::get().factory(L"Windows.Graphics.Capture.GraphicsCaptureItem",
                                                          abi::kIID_IGraphicsCaptureItemInterop, interop);
            FAILED(result))
            return std::unexpected(hresult_text(result));
        return std::make_unique<Interop>(std::move(interop));
    }

    // True means that the answer comes through `answered`, perhaps on another thread and perhaps
    // before this returns. The early returns drop `answered` without calling it.
    bool request_borderless_access(std::function<void(bool allowed)> answered) override {
        ComPtr<abi::IGraphicsCaptureAccessStatics> statics;
        if (FAILED(Runtime::get().factory(L"Windows.Graphics.Capture.GraphicsCaptureAccess",
                                          abi::kIID_IGraphicsCaptureAccessStatics, statics)))
            return false;
        ComPtr<abi::IAccessStatusOperation> operation;
        if (FAILED(statics->RequestAccessAsync(abi::GraphicsCaptureAccessKind_Borderless, operation.GetAddressOf())) ||
            !operation)
            return false;
        ComPtr<abi::IAccessStatusCompletedHandler> handler;
        // The operation takes its own reference, so the handler lives on after this function until
        // the answer is in.
        handler.Attach(new AccessAnsweredDelegate(std::move(answered)));
        // An operation already complete calls the handler at once, here.
        return SUCCEEDED(operation->put_Completed(handler.Get()));
    }
};

}  // namespace

// Loads no library and makes no device; that waits for the first calls that need them.
std::unique_ptr<GraphicsCaptureApi> make_graphics_capture_api() { return std::make_unique<Api>(); }

}  // namespace pexlor::overlay::win32
