// The system output: WASAPI shared-mode render on the default console
// endpoint, event-driven, in the endpoint's own mix format. The output thread
// opens the stream, hands back the format and then fills the endpoint buffer
// from the mixer every time the endpoint asks while a sound plays; between
// sounds the stream's client is released (the device and its format kept)
// and the thread waits for the next sound.
#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <future>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/sound/sound_player.hpp"
#include "desktop/sound/stream_run_rule.hpp"
#include "system/common/named_thread.hpp"
#include "system/common/system_error.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop::sound {
namespace {

template <class T>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p_) p_->Release();
    }
    T** put() { return &p_; }
    void** put_void() { return reinterpret_cast<void**>(&p_); }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

struct CoTaskFree {
    void operator()(void* p) const { CoTaskMemFree(p); }
};

auto sound_log() { return log::logger("pexlor_desktop::sound"); }

std::string failed(std::string_view step, HRESULT hr) {
    return system::system_error_text(step, static_cast<std::uint32_t>(hr));
}

std::expected<SampleEncoding, std::string> encoding_of(const WAVEFORMATEX& format) {
    WORD tag = format.wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22)
        tag = static_cast<WORD>(reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).SubFormat.Data1);
    if (tag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 32) return SampleEncoding::float32;
    if (tag == WAVE_FORMAT_PCM) {
        if (format.wBitsPerSample == 16) return SampleEncoding::pcm16;
        if (format.wBitsPerSample == 24) return SampleEncoding::pcm24;
        if (format.wBitsPerSample == 32) return SampleEncoding::pcm32;
    }
    return std::unexpected("the output's mix format is not supported (tag " + std::to_string(tag) + ", " +
                           std::to_string(format.wBitsPerSample) + " bits)");
}

// CoInitializeEx is counted: a success is matched by one CoUninitialize.
class Apartment {
public:
    Apartment() = default;
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    ~Apartment() {
        if (entered_) CoUninitialize();
    }
    HRESULT enter() {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        entered_ = SUCCEEDED(hr);
        return hr;
    }

private:
    bool entered_ = false;
};

class RenderStream {
public:
    std::expected<OutputFormat, std::string> open() {
        HRESULT hr = apartment_.enter();
        if (FAILED(hr)) return std::unexpected(failed("CoInitializeEx", hr));
        hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                              enumerator_.put_void());
        if (FAILED(hr)) return std::unexpected(failed("CoCreateInstance(MMDeviceEnumerator)", hr));
        hr = enumerator_->GetDefaultAudioEndpoint(eRender, eConsole, device_.put());
        if (FAILED(hr)) return std::unexpected(failed("GetDefaultAudioEndpoint", hr));
        hr = device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client_.put_void());
        if (FAILED(hr)) return std::unexpected(failed("IMMDevice::Activate", hr));
        WAVEFORMATEX* raw = nullptr;
        hr = client_->GetMixFormat(&raw);
        if (FAILED(hr)) return std::unexpected(failed("IAudioClient::GetMixFormat", hr));
        mix_.reset(raw);
        auto encoding = encoding_of(*mix_);
        if (!encoding) return std::unexpected(encoding.error());
        format_ = {static_cast<std::uint32_t>(mix_->nSamplesPerSec), mix_->nChannels, *encoding};
        if (format_.channels == 0 || format_.sample_rate == 0)
            return std::unexpected(std::string("the output's mix format has no channels or rate"));
        if (auto initialized = initialize_client(); !initialized) return std::unexpected(initialized.error());
        return format_;
    }

    // Renders while the run rule says so and waits stopped for the next
    // sound in between; until `stop` is set, or fails with the call that
    // ended the stream.
    std::expected<void, std::string> run(const PullFrames& pull, HANDLE stop, HANDLE wake) {
        std::vector<float> mixed;
        std::optional<StreamRunRule> rule;
        for (;;) {
            if (!started_) {
                const HANDLE idle[] = {stop, wake};
                if (WaitForMultipleObjects(2, idle, FALSE, INFINITE) == WAIT_OBJECT_0) return {};
                if (!client_.get()) {
                    if (auto initialized = initialize_client(); !initialized) return initialized;
                }
                mixed.resize(std::size_t{buffer_frames_} * format_.channels);
                rule.emplace(buffer_frames_);
                rule->sound_queued();
                // A buffer of silence ahead, so the event fills that follow
                // pull the sound a device period at a time, as fast as its
                // thread decodes: one pull of the whole buffer would outrun
                // the voice and leave a gap in the sound.
                if (auto silent = fill_silence(); !silent) return silent;
                if (const HRESULT hr = client_->Start(); FAILED(hr)) return std::unexpected(failed("IAudioClient::Start", hr));
                started_ = true;
                continue;
            }
            const HANDLE waits[] = {stop, event_, wake};
            const DWORD woke = WaitForMultipleObjects(3, waits, FALSE, 2000);
            if (woke == WAIT_OBJECT_0) return {};
            if (woke == WAIT_OBJECT_0 + 2) rule->sound_queued();
            if (auto filled = fill(pull, mixed, *rule); !filled) return filled;
            if (!rule->running()) release_client();
        }
    }

    // The COM objects are released by the members' destructors, before the apartment is left.
    ~RenderStream() {
        if (started_) (void)client_->Stop();
        if (event_) CloseHandle(event_);
    }

private:
    std::expected<void, std::string> fill(const PullFrames& pull, std::vector<float>& mixed, StreamRunRule& rule) {
        UINT32 padding = 0;
        if (const HRESULT hr = client_->GetCurrentPadding(&padding); FAILED(hr))
            return std::unexpected(failed("IAudioClient::GetCurrentPadding", hr));
        const UINT32 frames = buffer_frames_ - padding;
        if (frames == 0) return {};
        BYTE* data = nullptr;
        if (const HRESULT hr = render_->GetBuffer(frames, &data); FAILED(hr))
            return std::unexpected(failed("IAudioRenderClient::GetBuffer", hr));
        const std::span<float> block(mixed.data(), std::size_t{frames} * format_.channels);
        rule.filled(frames, pull(block));
        encode_samples(block, format_.encoding, std::span(data, block.size() * format_.sample_bytes()));
        if (const HRESULT hr = render_->ReleaseBuffer(frames, 0); FAILED(hr))
            return std::unexpected(failed("IAudioRenderClient::ReleaseBuffer", hr));
        return {};
    }

    std::expected<void, std::string> fill_silence() {
        BYTE* data = nullptr;
        if (const HRESULT hr = render_->GetBuffer(buffer_frames_, &data); FAILED(hr))
            return std::unexpected(failed("IAudioRenderClient::GetBuffer", hr));
        if (const HRESULT hr = render_->ReleaseBuffer(buffer_frames_, AUDCLNT_BUFFERFLAGS_SILENT); FAILED(hr))
            return std::unexpected(failed("IAudioRenderClient::ReleaseBuffer", hr));
        return {};
    }

    std::expected<void, std::string> initialize_client() {
        if (!client_.get()) {
            const HRESULT hr = device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client_.put_void());
            if (FAILED(hr)) return std::unexpected(failed("IMMDevice::Activate", hr));
        }
        constexpr REFERENCE_TIME kBuffer = 100 * 10'000;  // 100 ms
        HRESULT hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kBuffer, 0, mix_.get(), nullptr);
        if (FAILED(hr)) return std::unexpected(failed("IAudioClient::Initialize", hr));
        // An event of the client's own: a released client's timer may still set its old one.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event_) return std::unexpected(system::last_system_error("CreateEventW"));
        hr = client_->SetEventHandle(event_);
        if (FAILED(hr)) return std::unexpected(failed("IAudioClient::SetEventHandle", hr));
        hr = client_->GetBufferSize(&buffer_frames_);
        if (FAILED(hr)) return std::unexpected(failed("IAudioClient::GetBufferSize", hr));
        hr = client_->GetService(__uuidof(IAudioRenderClient), render_.put_void());
        if (FAILED(hr)) return std::unexpected(failed("IAudioClient::GetService", hr));
        return {};
    }

    // What is left in the buffer is silence (the run rule). The client is
    // released, not only stopped: under Wine a stopped client's timer still
    // wakes every period. The device and its mix format stay; the next sound
    // initializes a client on them again.
    void release_client() {
        if (started_) (void)client_->Stop();
        started_ = false;
        render_.reset();
        client_.reset();
        CloseHandle(std::exchange(event_, nullptr));
    }

    Apartment apartment_;  // first: left last
    Com<IMMDeviceEnumerator> enumerator_;
    Com<IMMDevice> device_;
    Com<IAudioClient> client_;
    Com<IAudioRenderClient> render_;
    std::unique_ptr<WAVEFORMATEX, CoTaskFree> mix_;
    HANDLE event_ = nullptr;
    UINT32 buffer_frames_ = 0;
    OutputFormat format_;
    bool started_ = false;
};

// The endpoint went away (unplugged, the stream invalidated): a sound's
// mixer is still pulled in real time, into nothing, so no sound thread waits
// forever; between sounds nothing runs.
void drain_until(HANDLE stop, HANDLE wake, const PullFrames& pull, const OutputFormat& format) {
    std::vector<float> block(std::size_t{format.sample_rate} / 100 * format.channels);
    const HANDLE idle[] = {stop, wake};
    while (WaitForMultipleObjects(2, idle, FALSE, INFINITE) != WAIT_OBJECT_0) {
        while (pull(block))
            if (WaitForSingleObject(stop, 10) != WAIT_TIMEOUT) return;
    }
}

class WasapiOutput final : public SoundOutputPort {
public:
    ~WasapiOutput() override {
        close();
        if (stop_) CloseHandle(stop_);
        if (wake_) CloseHandle(wake_);
    }

    std::expected<OutputFormat, std::string> open_default_output(PullFrames pull) override {
        if (!stop_) stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!stop_) return std::unexpected(system::last_system_error("CreateEventW"));
        // Auto-reset: a wake that arrives while the stream runs is taken by its next wait.
        if (!wake_) wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!wake_) return std::unexpected(system::last_system_error("CreateEventW"));
        auto opened = std::make_shared<std::promise<std::expected<OutputFormat, std::string>>>();
        auto result = opened->get_future();
        auto thread = system::NamedThread::spawn("pexlor-sound-output", system::kDefaultThreadStack,
                                                  [opened, stop = stop_, wake = wake_, pull = std::move(pull)] {
                                                      RenderStream stream;
                                                      auto format = stream.open();
                                                      if (!format) {
                                                          opened->set_value(std::move(format));
                                                          return;
                                                      }
                                                      const OutputFormat kept = *format;
                                                      opened->set_value(std::move(format));
                                                      if (auto ran = stream.run(pull, stop, wake); !ran) {
                                                          sound_log()->warn("the sound output stopped: {}", ran.error());
                                                          drain_until(stop, wake, pull, kept);
                                                      }
                                                  });
        if (!thread) return std::unexpected(thread.error());
        thread_ = std::move(*thread);
        return result.get();
    }

    void wake() override {
        if (wake_) SetEvent(wake_);
    }

    void close() override {
        if (!thread_) return;
        SetEvent(stop_);
        thread_->join();
        thread_.reset();
    }

private:
    HANDLE stop_ = nullptr;
    HANDLE wake_ = nullptr;
    std::optional<system::NamedThread> thread_;
};

}  // namespace

std::shared_ptr<SoundOutputPort> system_sound_output() { return std::make_shared<WasapiOutput>(); }

}  // namespace pexlor::desktop::sound
