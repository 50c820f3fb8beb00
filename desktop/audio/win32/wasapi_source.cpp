// The loopback source over WASAPI: each call is the one system call of its step.
#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include "desktop/audio/loopback_source.hpp"
#include "desktop/audio/win32/com_ref.hpp"
#include "desktop/audio/win32/core_audio_strings.hpp"
#include "system/common/system_error.hpp"

namespace pexlor::desktop::audio {
namespace {

HResult code(HRESULT result) { return static_cast<HResult>(result); }

// Pairs the result with whether an object really arrived, since a success code alone does not
// prove it. The reference matters: callers fill the same ComRef in the first argument, and it is
// tested only in here, after that call has returned.
template <typename T>
Acquired answer(HRESULT result, const ComRef<T>& object) {
    return {code(result), static_cast<bool>(object)};
}

FormatGuid guid_of(const GUID& guid) {
    FormatGuid out{guid.Data1, guid.Data2, guid.Data3, {}};
    for (std::size_t i = 0; i < 8; ++i) out.data4[i] = guid.Data4[i];
    return out;
}

MixFormat mix_format_of(const WAVEFORMATEX& format) {
    MixFormat mix{.tag = format.wFormatTag,
                  .channels = format.nChannels,
                  .sampleRate = format.nSamplesPerSec,
                  .blockAlign = format.nBlockAlign,
                  .bitsPerSample = format.wBitsPerSample,
                  .cbSize = format.cbSize};
    // The cast reads past the end of WAVEFORMATEX, so both the tag and the announced extra size
    // must vouch for those bytes. Otherwise validBits and subFormat keep their defaults.
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= kExtensibleSize) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        mix.validBits = extensible.Samples.wValidBitsPerSample;
        mix.subFormat = guid_of(extensible.SubFormat);
    }
    return mix;
}

// Holds what one capture attempt acquires, step by step: enumerator, endpoint, client, mix format,
// event and capture client. A method uses the object of an earlier step without testing it, so the
// caller must go on only after that step has delivered its object.
class WasapiSource final : public LoopbackSource {
public:
    // Frees the two members that are not ComRefs. COM itself is not uninitialised here; a
    // successful initialize_com has to be matched by the caller.
    ~WasapiSource() override {
        free_mix_format();
        close_event();
    }

    HResult initialize_com() override { return code(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
    void uninitialize_com() override { CoUninitialize(); }

    Acquired create_enumerator() override {
        const HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                                __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(enumerator_.out()));
        return answer(result, enumerator_);
    }
    void release_enumerator() override { enumerator_.reset(); }

    Acquired default_endpoint() override {
        return answer(enumerator_->GetDefaultAudioEndpoint(eRender, eConsole, endpoint_.out()), endpoint_);
    }
    std::optional<std::string> endpoint_id() override { return device_id_string(endpoint_.get()); }
    void release_endpoint() override { endpoint_.reset(); }

    Acquired activate_client() override {
        const HRESULT result =
            endpoint_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client_.out()));
        return answer(result, client_);
    }
    void release_client() override { client_.reset(); }

    // On failure format is left untouched; success without a format sets it to none.
    HResult get_mix_format(std::optional<MixFormat>& format) override {
        WAVEFORMATEX* given = nullptr;
        const HRESULT result = client_->GetMixFormat(&given);
        if (FAILED(result)) return code(result);
        // Kept because initialize_client passes this very structure back to the client. It belongs
        // to this object until free_mix_format, which must therefore come after the initialisation
        // and before another get_mix_format.
        mix_ = given;
        format = given ? std::optional(mix_format_of(*given)) : std::nullopt;
        return code(result);
    }
    void free_mix_format() override {
        CoTaskMemFree(mix_);
        mix_ = nullptr;
    }

    HResult initialize_client(std::uint32_t stream_flags) override {
        // Shared mode requires a period of 0, and an event-driven shared stream a buffer duration
        // of 0 as well: the audio engine picks the sizes.
        return code(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, stream_flags, 0, 0, mix_, nullptr));
    }

    Acquired create_event() override {
        // Auto-reset and initially unsignalled: each wait that succeeds uses up the signal, so no
        // reset call is needed.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (event_ == nullptr || event_ == INVALID_HANDLE_VALUE) {
            event_ = nullptr;
            return {system::hresult_from_win32(GetLastError()), false};
        }
        return {};
    }
    // Clearing the handle lets this run again, as it does from the destructor, without closing it
    // twice.
    void close_event() override {
        if (event_ != nullptr) (void)CloseHandle(event_);
        event_ = nullptr;
    }
    // Has its place between initialize_client and start: a stream set up for event callbacks does
    // not start without its event.
    HResult attach_event() override { return code(client_->SetEventHandle(event_)); }

    Acquired get_capture_client() override {
        return answer(client_->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(capture_.out())),
                      capture_);
    }
    void release_capture_client() override { capture_.reset(); }

    HResult start() override { return code(client_->Start()); }
    void stop() override { (void)client_->Stop(); }

    // The raw wait result, so the caller can tell a signal from a timeout or a failed wait.
    std::uint32_t wait_for_event(std::uint32_t timeout_ms) override { return WaitForSingleObject(event_, timeout_ms); }
    HResult next_packet_size(std::uint32_t& frames) override {
        UINT32 size = 0;
        const HRESULT result = capture_->GetNextPacketSize(&size);
        frames = size;
        return code(result);
    }
    // data points into the engine's own buffer and is valid only until release_buffer. Each packet
    // obtained must be released before the next is asked for; an empty buffer is reported with a
    // success code and 0 frames.
    HResult get_buffer(Packet& packet) override {
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        const HRESULT result = capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
        packet = {data, frames, flags};
        return code(result);
    }
    // WASAPI accepts either the full frame count of the packet, which consumes it, or 0, which
    // leaves it to be read again.
    HResult release_buffer(std::uint32_t frames) override { return code(capture_->ReleaseBuffer(frames)); }

    // Looks the default up afresh and leaves endpoint_ alone, so the answer can differ from
    // endpoint_id once the default has changed.
    std::optional<std::string> default_device_id() override { return default_render_device_id(); }

private:
    // If an attempt is cut short: the event and the format first, then
    // these from the last declared to the first.
    ComRef<IMMDeviceEnumerator> enumerator_;
    ComRef<IMMDevice> endpoint_;
    ComRef<IAudioClient> client_;
    ComRef<IAudioCaptureClient> capture_;
    WAVEFORMATEX* mix_ = nullptr;
    HANDLE event_ = nullptr;
};

}  // namespace

CaptureParts system_capture_parts() {
    // Each call of open_source makes a new source with nothing acquired yet.
    return {.open_source = [] { return std::make_unique<WasapiSource>(); }, .clock = steady_capture_clock()};
}

}  // namespace pexlor::desktop::audio
