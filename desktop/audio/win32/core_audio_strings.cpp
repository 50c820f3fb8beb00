#include "desktop/audio/win32/core_audio_strings.hpp"

#include <windows.h>

#include <propidl.h>
#include <propvarutil.h>

#include <array>
#include <string_view>

#include "desktop/audio/win32/com_ref.hpp"

namespace pexlor::desktop::audio {
namespace {

std::optional<std::string> utf8_from(std::wstring_view text, DWORD flags) {
    if (text.empty()) return std::nullopt;
    const int size = WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

std::optional<std::string> device_id_string(IMMDevice* endpoint) {
    if (endpoint == nullptr) return std::nullopt;
    LPWSTR id = nullptr;
    const HRESULT result = endpoint->GetId(&id);
    std::optional<std::string> text;
    if (SUCCEEDED(result) && id != nullptr) text = utf8_from(id, WC_ERR_INVALID_CHARS);
    CoTaskMemFree(id);
    return text;
}

std::optional<std::string> device_property_string(IMMDevice* device, const PROPERTYKEY& key) {
    if (device == nullptr) return std::nullopt;
    ComRef<IPropertyStore> store;
    if (FAILED(device->OpenPropertyStore(STGM_READ, store.out())) || !store) return std::nullopt;
    PROPVARIANT value;
    PropVariantInit(&value);
    std::optional<std::string> text;
    if (SUCCEEDED(store->GetValue(key, &value))) {
        // 512 units and the terminating zero; a longer text is cut, which still counts as read.
        std::array<wchar_t, 513> buffer{};
        constexpr HRESULT kTruncated = static_cast<HRESULT>(0x8007007A);  // STRSAFE_E_INSUFFICIENT_BUFFER
        const HRESULT converted = PropVariantToString(value, buffer.data(), static_cast<UINT>(buffer.size()));
        if (SUCCEEDED(converted) || converted == kTruncated) {
            std::wstring_view view(buffer.data(), buffer.size());
            view = view.substr(0, view.find(L'\0'));
            text = utf8_from(view, 0);
        }
    }
    PropVariantClear(&value);
    return text;
}

std::optional<std::string> default_render_device_id() {
    ComRef<IMMDeviceEnumerator> enumerator;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(enumerator.out()))) ||
        !enumerator) {
        return std::nullopt;
    }
    ComRef<IMMDevice> endpoint;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, endpoint.out())) || !endpoint) return std::nullopt;
    return device_id_string(endpoint.get());
}

}  // namespace pexlor::desktop::audio
