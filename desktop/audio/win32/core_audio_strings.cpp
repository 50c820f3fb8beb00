/*
 * Reads ids and property texts out of Core Audio and turns them into UTF-8, folding failures into
 * an empty optional. The lookup of the default endpoint ends in the same id reader that callers
 * use for an endpoint they already hold. Strings and variants allocated by the system are freed
 * before each reader returns.
 */
#include "desktop/audio/win32/core_audio_strings.hpp"

#include <windows.h>

#include <propidl.h>
#include <propvarutil.h>

#include <array>
#include <string_view>

#include "core/common/utf16.hpp"
#include "desktop/audio/win32/com_ref.hpp"

namespace pexlor::desktop::audio {
std::optional<std::string> device_id_string(IMMDevice* endpoint) {
    if (endpoint == nullptr) return std::nullopt;
    LPWSTR id = nullptr;
    const HRESULT result = endpoint->GetId(&id);
    std::optional<std::string> text;
    if (SUCCEEDED(result) && id != nullptr && *id != L'\0') text = core::utf16_to_utf8(core::utf16_view(id));
    // Runs on success and failure alike; the caller of GetId owns the string, and null is
    // accepted.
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
        // When the text is too long, PropVariantToString fills the buffer with what fits and
        // returns this code, so the cut text is kept.
        if (SUCCEEDED(converted) || converted == kTruncated) {
            std::wstring_view view(buffer.data(), buffer.size());
            // Without a zero, find gives npos and substr keeps the whole buffer.
            view = view.substr(0, view.find(L'\0'));
            if (!view.empty()) text = core::wide_to_utf8_lossy(view);
        }
    }
    // Frees whatever GetValue allocated inside the variant; text already has its own copy.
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
