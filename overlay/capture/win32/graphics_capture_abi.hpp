#pragma once
// The Windows Runtime and interop interfaces window capture uses, declared
// from their documented ABI: methods in metadata order (property getters
// and setters as get_/put_, events as add_/remove_), IIDs as the reference
// gives them. mingw-w64 has none of these, and its windows.foundation.h does
// not compile as C++, so IClosable is declared here too.
#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>
#include <eventtoken.h>
#include <inspectable.h>

namespace pexlor::overlay::win32::abi {

// Windows.Graphics.SizeInt32
struct SizeInt32 {
    INT32 Width;
    INT32 Height;
};

// Windows.Foundation.TimeSpan: 100 ns units.
struct TimeSpan {
    INT64 Duration;
};

// Windows.Graphics.DirectX.DirectXPixelFormat
enum DirectXPixelFormat : INT32 { DirectXPixelFormat_B8G8R8A8UIntNormalized = 87 };

// Windows.Graphics.DirectX.Direct3D11.Direct3DSurfaceDescription
struct Direct3DSurfaceDescription {
    INT32 Width;
    INT32 Height;
    INT32 Format;
    INT32 MultisampleCount;
    INT32 MultisampleQuality;
};

// Windows.Foundation.IClosable: of Direct3D11CaptureFrame,
// Direct3D11CaptureFramePool and GraphicsCaptureSession.
inline constexpr GUID kIID_IClosable{0x30d5a829, 0x7fa4, 0x4026, {0x83, 0xbb, 0xd7, 0x5b, 0xae, 0x4e, 0xa9, 0x9e}};
struct IClosable : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// Windows.Graphics.DirectX.Direct3D11.IDirect3DDevice: the WinRT device that
// CreateDirect3D11DeviceFromDXGIDevice makes.
inline constexpr GUID kIID_IDirect3DDevice{0xa37624ab, 0x8d5f, 0x4650, {0x9d, 0x3e, 0x9e, 0xae, 0x3d, 0x9b, 0xc6, 0x70}};
struct IDirect3DDevice : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Trim() = 0;
};

// Windows.Graphics.DirectX.Direct3D11.IDirect3DSurface: a capture frame's Surface.
inline constexpr GUID kIID_IDirect3DSurface{0x0bf4a146, 0x13c1, 0x4694, {0xbe, 0xe3, 0x7a, 0xbf, 0x15, 0xea, 0xf5, 0x86}};
struct IDirect3DSurface : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Description(Direct3DSurfaceDescription* value) = 0;
};

// Windows.Graphics.DirectX.Direct3D11.IDirect3DDxgiInterfaceAccess (desktop
// interop): implemented by the objects behind IDirect3DSurface and IDirect3DDevice.
inline constexpr GUID kIID_IDirect3DDxgiInterfaceAccess{
    0xa9b3d012, 0x3df2, 0x4ee3, {0xb8, 0xd1, 0x86, 0x95, 0xf4, 0x57, 0xd3, 0xc1}};
struct IDirect3DDxgiInterfaceAccess : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) = 0;
};

// Windows.Graphics.Capture.IGraphicsCaptureSessionStatics: the statics of
// the GraphicsCaptureSession runtime class.
inline constexpr GUID kIID_IGraphicsCaptureSessionStatics{
    0x2224a540, 0x5974, 0x49aa, {0xb2, 0x32, 0x08, 0x82, 0x53, 0x6f, 0x4c, 0xb5}};
struct IGraphicsCaptureSessionStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE IsSupported(boolean* result) = 0;
};

// Windows.Graphics.Capture.IGraphicsCaptureItem: the GraphicsCaptureItem runtime class.
inline constexpr GUID kIID_IGraphicsCaptureItem{0x79c3f95b, 0x31f7, 0x4ec2, {0xa4, 0x64, 0x63, 0x2e, 0xf5, 0xd3, 0x07, 0x60}};
struct IGraphicsCaptureItem : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(SizeInt32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Closed(IUnknown* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Closed(EventRegistrationToken token) = 0;
};

// IGraphicsCaptureItemInterop (desktop interop): of the GraphicsCaptureItem
// runtime class's activation factory.
inline constexpr GUID kIID_IGraphicsCaptureItemInterop{
    0x3628e81b, 0x3cac, 0x4c60, {0xb7, 0xf4, 0x23, 0xce, 0x0e, 0x0c, 0x33, 0x56}};
struct IGraphicsCaptureItemInterop : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateForWindow(HWND window, REFIID iid, void** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR monitor, REFIID iid, void** result) = 0;
};

// Windows.Graphics.Capture.IGraphicsCaptureSession: the GraphicsCaptureSession runtime class.
inline constexpr GUID kIID_IGraphicsCaptureSession{
    0x814e42a9, 0xf70f, 0x4ad7, {0x93, 0x9b, 0xfd, 0xdc, 0xc6, 0xeb, 0x88, 0x0d}};
struct IGraphicsCaptureSession : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE StartCapture() = 0;
};

// Windows.Graphics.Capture.IGraphicsCaptureSession2 (Windows 10 2004): GraphicsCaptureSession.
inline constexpr GUID kIID_IGraphicsCaptureSession2{
    0x2c39ae40, 0x7d2e, 0x5044, {0x80, 0x4e, 0x8b, 0x67, 0x99, 0xd4, 0xcf, 0x9e}};
struct IGraphicsCaptureSession2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(boolean value) = 0;
};

// Windows.Graphics.Capture.IGraphicsCaptureSession3 (Windows 11): GraphicsCaptureSession.
inline constexpr GUID kIID_IGraphicsCaptureSession3{
    0xf2cdd966, 0x22ae, 0x5ea1, {0x95, 0x96, 0x3a, 0x28, 0x93, 0x44, 0xc3, 0xbe}};
struct IGraphicsCaptureSession3 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_IsBorderRequired(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsBorderRequired(boolean value) = 0;
};

// Windows.Graphics.Capture.IDirect3D11CaptureFrame: the Direct3D11CaptureFrame runtime class.
inline constexpr GUID kIID_IDirect3D11CaptureFrame{
    0xfa50c623, 0x38da, 0x4b32, {0xac, 0xf3, 0xfa, 0x97, 0x34, 0xad, 0x80, 0x0e}};
struct IDirect3D11CaptureFrame : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Surface(IDirect3DSurface** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SystemRelativeTime(TimeSpan* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentSize(SizeInt32* value) = 0;
};

struct IDirect3D11CaptureFramePool;

// Windows.Foundation.TypedEventHandler<Direct3D11CaptureFramePool, Object>:
// the handler of Direct3D11CaptureFramePool's FrameArrived event. A
// parameterised interface: its IID is derived from its signature by the
// Windows Runtime's documented rule.
inline constexpr GUID kIID_FrameArrivedHandler{
    0x51a947f7, 0x79cf, 0x5a3e, {0xa3, 0xa5, 0x12, 0x89, 0xcf, 0xa6, 0xdf, 0xe8}};
struct IFrameArrivedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IDirect3D11CaptureFramePool* sender, IInspectable* args) = 0;
};

// Windows.Graphics.Capture.IDirect3D11CaptureFramePool: the Direct3D11CaptureFramePool runtime class.
inline constexpr GUID kIID_IDirect3D11CaptureFramePool{
    0x24eb6d22, 0x1975, 0x422e, {0x82, 0xe7, 0x78, 0x0d, 0xbd, 0x8d, 0xdf, 0x24}};
struct IDirect3D11CaptureFramePool : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Recreate(IDirect3DDevice* device, DirectXPixelFormat format, INT32 buffers,
                                               SizeInt32 size) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryGetNextFrame(IDirect3D11CaptureFrame** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameArrived(IFrameArrivedHandler* handler,
                                                       EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameArrived(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCaptureSession(IGraphicsCaptureItem* item,
                                                           IGraphicsCaptureSession** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DispatcherQueue(IInspectable** value) = 0;
};

// Windows.Graphics.Capture.IDirect3D11CaptureFramePoolStatics2: the statics
// of the Direct3D11CaptureFramePool runtime class.
inline constexpr GUID kIID_IDirect3D11CaptureFramePoolStatics2{
    0x589b103f, 0x6bbc, 0x5df5, {0xa9, 0x91, 0x02, 0xe2, 0x8b, 0x3b, 0x66, 0xd5}};
struct IDirect3D11CaptureFramePoolStatics2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateFreeThreaded(IDirect3DDevice* device, DirectXPixelFormat format,
                                                         INT32 buffers, SizeInt32 size,
                                                         IDirect3D11CaptureFramePool** result) = 0;
};

// Windows.Graphics.Capture.GraphicsCaptureAccessKind
enum GraphicsCaptureAccessKind : INT32 { GraphicsCaptureAccessKind_Borderless = 0 };

// Windows.Security.Authorization.AppCapabilityAccess.AppCapabilityAccessStatus
enum AppCapabilityAccessStatus : INT32 { AppCapabilityAccessStatus_Allowed = 4 };

// Windows.Foundation.AsyncStatus
enum AsyncStatus : INT32 { AsyncStatus_Completed = 1 };

struct IAccessStatusOperation;

// Windows.Foundation.AsyncOperationCompletedHandler<AppCapabilityAccessStatus>:
// parameterised, its IID by the same rule from the signature
// pinterface({fcdcf02c-e5d8-4478-915a-4d90b74b83a5};enum(Windows.Security.
// Authorization.AppCapabilityAccess.AppCapabilityAccessStatus;i4)), one line.
inline constexpr GUID kIID_AccessStatusCompletedHandler{
    0x6ea0f2e9, 0xbc97, 0x58e8, {0xa3, 0xa6, 0xc8, 0x29, 0xb9, 0xe5, 0xf2, 0xaa}};
struct IAccessStatusCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IAccessStatusOperation* operation, AsyncStatus status) = 0;
};

// Windows.Foundation.IAsyncOperation<AppCapabilityAccessStatus>: the same, from
// pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};enum(Windows.Security.
// Authorization.AppCapabilityAccess.AppCapabilityAccessStatus;i4)).
inline constexpr GUID kIID_AccessStatusOperation{
    0x827caf42, 0x5fe6, 0x5b5b, {0x84, 0xce, 0xc4, 0x48, 0x34, 0x13, 0x4d, 0x3d}};
struct IAccessStatusOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IAccessStatusCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IAccessStatusCompletedHandler** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(AppCapabilityAccessStatus* results) = 0;
};

// Windows.Graphics.Capture.IGraphicsCaptureAccessStatics (Windows 10 build
// 20348): the statics of the GraphicsCaptureAccess runtime class.
inline constexpr GUID kIID_IGraphicsCaptureAccessStatics{
    0x743ed370, 0x06ec, 0x5040, {0xa5, 0x8a, 0x90, 0x1f, 0x0f, 0x75, 0x70, 0x95}};
struct IGraphicsCaptureAccessStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE RequestAccessAsync(GraphicsCaptureAccessKind request,
                                                         IAccessStatusOperation** operation) = 0;
};

}  // namespace pexlor::overlay::win32::abi

extern "C" {
// d3d11.dll, documented in windows.graphics.directx.direct3d11.interop.h.
HRESULT WINAPI CreateDirect3D11DeviceFromDXGIDevice(IDXGIDevice* dxgi_device, IInspectable** graphics_device);
}
