// The render device port on WASAPI: a shared-mode, event-driven stream on
// the default console endpoint, in the endpoint's mix format, each read
// when the stream opens. The stream's client is released with the stream:
// under Wine a stopped client's timer still wakes every period. The output's
// thread joins the multimedia class scheduler's audio task (avrt).
#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <chrono>
#include <memory>

#include "desktop/sound/render_device.hpp"
#include "desktop/sound/sound_player.hpp"
#include "desktop/sound/stream_output.hpp"
#include "system/common/system_error.hpp"

namespace pexlor::desktop::sound {
namespace {

// Owns one COM reference and releases it on destruction. Copying is off, since two holders would
// release the same reference twice.
template <class T>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p_) p_->Release();
    }
    // Both put forms hand out the raw slot for a call to fill. They expect an empty holder: a
    // pointer already there would be overwritten without a Release.
    T** put() { return &p_; }
    void** put_void() { return reinterpret_cast<void**>(&p_); }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

// GetMixFormat allocates its result with the COM task allocator, so it must go back through
// CoTaskMemFree and not delete.
struct CoTaskFree {
    void operator()(void* p) const { CoTaskMemFree(p); }
};

std::string failed(std::string_view step, HRESULT hr) {
    return system::system_error_text(step, static_cast<std::uint32_t>(hr));
}

// Maps the endpoint's format to one of the encodings write can produce. The bits are the
// container's size, so 24 valid bits in a 32-bit container count as pcm32.
std::expected<SampleEncoding, std::string> encoding_of(const WAVEFORMATEX& format) {
    WORD tag = format.wFormatTag;
    // The 22 extra bytes are what WAVEFORMATEXTENSIBLE adds; without that check the cast could
    // read past the format. The low word of the sub-format's Data1 is the plain tag, 3 for float.
    // A shorter EXTENSIBLE format keeps its own tag and ends in the error below.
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
    // S_FALSE, for a thread already in the apartment, is a success too and needs its own
    // CoUninitialize. A failure, such as a thread already in another mode, must not be matched.
    // Entering and destruction belong on the same thread.
    HRESULT enter() {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        entered_ = SUCCEEDED(hr);
        return hr;
    }

private:
    bool entered_ = false;
};

// A thread's multimedia scheduling task, left as the thread ends.
class AudioTask {
public:
    AudioTask() = default;
    AudioTask(const AudioTask&) = delete;
    AudioTask& operator=(const AudioTask&) = delete;
    ~AudioTask() {
        if (handle_) AvRevertMmThreadCharacteristics(handle_);
    }
    // "Pro Audio" first, the task low-latency audio engines join; "Audio"
    // where a system has no such task.
    std::expected<void, std::string> join() {
        DWORD index = 0;
        handle_ = AvSetMmThreadCharacteristicsW(L"Pro Audio", &index);
        if (handle_) return {};
        // Taken before the second attempt, which would overwrite the thread's last error.
        const std::string pro = system::last_system_error("AvSetMmThreadCharacteristicsW(\"Pro Audio\")");
        // The index is both input and output; zero asks for a new task group again.
        index = 0;
        handle_ = AvSetMmThreadCharacteristicsW(L"Audio", &index);
        if (handle_) return {};
        return std::unexpected(pro + "; " + system::last_system_error("AvSetMmThreadCharacteristicsW(\"Audio\")"));
    }

private:
    HANDLE handle_ = nullptr;
};

// The output thread's COM and scheduling: the enumerator is released before
// the apartment is left, the task left first of all.
struct ThreadSession {
    // This order of declaration matters: members are destroyed in reverse, and releasing the
    // enumerator after CoUninitialize would call into COM after the thread has left it.
    Apartment apartment;
    Com<IMMDeviceEnumerator> enumerator;
    AudioTask task;
};

// Owns an event that starts unsignalled. The handle is null when creation failed, which users find
// out through get(). Manual reset keeps it signalled; otherwise one satisfied wait clears it.
class Event {
public:
    explicit Event(bool manual_reset) : handle_(CreateEventW(nullptr, manual_reset, FALSE, nullptr)) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() {
        if (handle_) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The two spans run in parallel: the index of the handle that ended the wait picks its meaning.
// When several are signalled the lowest index wins, so the order of handles is their priority, and
// the auto-reset events not picked stay signalled for a later wait.
Woke wait_for(std::span<const HANDLE> handles, std::span<const Woke> meaning, std::chrono::milliseconds timeout) {
    const DWORD ms = timeout == kWaitForever ? INFINITE : static_cast<DWORD>(timeout.count());
    const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, ms);
    if (woke >= WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + handles.size()) return meaning[woke - WAIT_OBJECT_0];
    return woke == WAIT_TIMEOUT ? Woke::timeout : Woke::failed;
}

// One shared-mode stream, from opening to release. open must succeed before the other calls, which
// use the client, the services and the format it sets up. The stop and wake handles are borrowed
// from the device, so the device must outlive the stream.
class WasapiStream final : public RenderStreamPort {
public:
    WasapiStream(HANDLE stop, HANDLE wake) : stop_(stop), wake_(wake) {}
    ~WasapiStream() override {
        // The destructor's body runs before the members are released, so the client is still there
        // to be stopped. started_ is set only once Start has succeeded, so a stream that failed to
        // open never gets here with a null client.
        if (started_) (void)client_->Stop();
    }

    // The order is WASAPI's: the client must be initialized before it takes an event, reports its
    // buffer size or hands out services. A failure at any step just returns, and the members
    // release whatever was already obtained.
    std::expected<void, std::string> open(IMMDeviceEnumerator& enumerator) {
        if (!event_.get()) return std::unexpected(system::last_system_error("CreateEventW"));
        HRESULT hr = enumerator.GetDefaultAudioEndpoint(eRender, eConsole, device_.put());
        if (FAILED(hr)) return std::unexpected(failed("GetDefaultAudioEndpoint", hr));
        hr = device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client_.put_void());
        if (FAILED(hr)) return std::unexpected(failed("IMMDevice::Activate", hr));
        WAVEFORMATEX* raw = nullptr;
        hr = client_->GetMixFormat(&raw);
        if (FAILED(hr)) return std::unexpected(failed("IAudioClient::GetMixFormat", hr));
        // Owned at once, so that each early return below frees it.
        const std::unique_ptr<WAVEFORMATEX, CoTaskFree> mix(raw);
        auto encoding = encoding_of(*mix);
        if (!encoding) return std::unexpected(encoding.error());
        // A mask of zero means the format names no speaker positions.
        const DWORD mask = mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE && mix->cbSize >= 22
                               ? reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mix.get())->dwChannelMask
                               : 0;
        // Copied out field by field, because mix is freed when this function returns.
        format_ = {static_cast<std::uint32_t>(mix->nSamplesPerSec), mix->nChannels, *encoding, mask};
        if (format_.channels == 0 || format_.sample_rate == 0)
            return std::unexpected(std::string("the output's mix format has no channels or rate"));
        // REFERENCE_TIME counts units of 100 ns, so 10'000 of them make a millisecond.
        constexpr REFERENCE_TIME kBuffer = 100 * 10'000;  // 100 ms
        // Shared mode requires a periodicity of zero, and the engine may give a larger buffer than
        // asked for, hence the GetBufferSize call below.
        hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kBuffer, 0, mix.get(), nullptr);
        if (FAILED(hr)) return std::unexpected(failed("IAudioClient::Initialize", hr));
        // A client initialized for event callbacks refuses to start until it has its event.
        hr = client_->SetEventHandle(event_.get());
        if (FAILED(hr)) return std::unexpected(failed("IAudioClient::SetEventHandle", hr));
        hr = client_->GetBufferSize(&buffer_frames_);
        if (FAILED(hr)) return std::unexpected(failed("IAudioClient::GetBufferSize", hr));
        REFERENCE_TIME period = 0;
        hr = client_->GetDevicePeriod(&period, nullptr);
        if (FAILED(hr)) return std::unexpected(failed("IAudioClient::GetDevicePeriod", hr));
        // Multiplied before dividing to keep the fraction of a second: a 10 ms period is 100'000
        // units, and 100'000 * 48'000 / 10'000'000 = 480 frames.
        period_frames_ = static_cast<std::size_t>(period * format_.sample_rate / 10'000'000);
        hr = client_->GetService(__uuidof(IAudioRenderClient), render_.put_void());
        if (FAILED(hr)) return std::unexpected(failed("IAudioClient::GetService", hr));
        hr = client_->GetService(__uuidof(IAudioClock), clock_.put_void());
        if (FAILED(hr)) return std::unexpected(failed("IAudioClient::GetService(IAudioClock)", hr));
        hr = clock_->GetFrequency(&clock_frequency_);
        if (FAILED(hr)) return std::unexpected(failed("IAudioClock::GetFrequency", hr));
        // played_frames divides by this.
        if (clock_frequency_ == 0) return std::unexpected(std::string("the stream's clock has no frequency"));
        return {};
    }

    OutputFormat format() const override { return format_; }
    std::size_t buffer_frames() const override { return buffer_frames_; }
    std::size_t period_frames() const override { return period_frames_; }

    // Frames written that the engine has not yet consumed; buffer_frames() less this is the room
    // for the next write.
    std::expected<std::size_t, std::string> padding() override {
        UINT32 padding = 0;
        if (const HRESULT hr = client_->GetCurrentPadding(&padding); FAILED(hr))
            return std::unexpected(failed("IAudioClient::GetCurrentPadding", hr));
        return padding;
    }

    std::expected<std::uint64_t, std::string> played_frames() override {
        UINT64 position = 0;
        if (const HRESULT hr = clock_->GetPosition(&position, nullptr); FAILED(hr))
            return std::unexpected(failed("IAudioClock::GetPosition", hr));
        // The clock counts in units of its own, clock_frequency_ of them per second. With a
        // frequency of 384'000, a position of 768'000 is two seconds, or 96'000 frames at 48 kHz.
        return position * format_.sample_rate / clock_frequency_;
    }

    // Expects whole interleaved frames, no more than the buffer has free; GetBuffer fails when
    // asked for more.
    std::expected<void, std::string> write(std::span<const float> frames) override {
        const auto count = static_cast<UINT32>(frames.size() / format_.channels);
        BYTE* data = nullptr;
        if (const HRESULT hr = render_->GetBuffer(count, &data); FAILED(hr))
            return std::unexpected(failed("IAudioRenderClient::GetBuffer", hr));
        // The size is in bytes and counts samples, not frames: 480 stereo frames are 960 samples,
        // or 1920 bytes at 16 bits.
        encode_samples(frames, format_.encoding, std::span(data, frames.size() * format_.sample_bytes()));
        // Hands over the same count that GetBuffer reserved; flags of zero mean the data is to be
        // played as written, not treated as silence.
        if (const HRESULT hr = render_->ReleaseBuffer(count, 0); FAILED(hr))
            return std::unexpected(failed("IAudioRenderClient::ReleaseBuffer", hr));
        return {};
    }

    std::expected<void, std::string> start() override {
        if (const HRESULT hr = client_->Start(); FAILED(hr)) return std::unexpected(failed("IAudioClient::Start", hr));
        started_ = true;
        return {};
    }

    Woke wait(std::chrono::milliseconds timeout) override {
        // Stop comes first so that a steady run of device events cannot hide it. A wake that
        // coincides with a device event stays signalled and is returned by a later wait.
        const HANDLE handles[] = {stop_, event_.get(), wake_};
        constexpr Woke meaning[] = {Woke::stop, Woke::device, Woke::wake};
        return wait_for(handles, meaning, timeout);
    }

    // Leaves stop and wake out, so neither cuts this wait short nor is consumed by it; a later
    // wait still sees them.
    Woke wait_for_device(std::chrono::milliseconds timeout) override {
        const HANDLE handles[] = {event_.get()};
        constexpr Woke meaning[] = {Woke::device};
        return wait_for(handles, meaning, timeout);
    }

private:
    const HANDLE stop_, wake_;
    // The client's own event, closed after the client: a released client's timer may still set it.
    Event event_{false};
    // Released from the bottom up: the clock and render services go before the client they came
    // from, and the client before its device.
    Com<IMMDevice> device_;
    Com<IAudioClient> client_;
    Com<IAudioRenderClient> render_;
    Com<IAudioClock> clock_;
    UINT64 clock_frequency_ = 0;
    OutputFormat format_;
    UINT32 buffer_frames_ = 0;
    std::size_t period_frames_ = 0;
    bool started_ = false;
};

// Holds the two events that outlast any single stream, and finds the thread's session for the
// calls that need COM. The output thread calls enter_thread first, then schedule_as_audio and
// open_default while it holds the session. wake and stop only set events, so they may come from
// other threads.
class WasapiDevice final : public RenderDevicePort {
public:
    std::expected<std::shared_ptr<void>, std::string> enter_thread() override {
        if (!stop_.get() || !wake_.get()) return std::unexpected(system::last_system_error("CreateEventW"));
        // An early return below destroys the session, which leaves the apartment again if it was
        // entered.
        auto session = std::make_shared<ThreadSession>();
        HRESULT hr = session->apartment.enter();
        if (FAILED(hr)) return std::unexpected(failed("CoInitializeEx", hr));
        hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                              session->enumerator.put_void());
        if (FAILED(hr)) return std::unexpected(failed("CoCreateInstance(MMDeviceEnumerator)", hr));
        // Only a weak reference stays here, so the caller decides when the session ends. It must
        // drop the last reference on the output thread, because COM and the scheduling task are
        // both left on the thread that entered them.
        session_ = session;
        return session;
    }

    std::expected<void, std::string> schedule_as_audio() override {
        const auto session = session_.lock();
        if (!session) return std::unexpected(std::string("the output thread has no session"));
        // The task applies to the calling thread, so this has to run on the output thread itself.
        return session->task.join();
    }

    std::expected<std::unique_ptr<RenderStreamPort>, std::string> open_default() override {
        const auto session = session_.lock();
        if (!session) return std::unexpected(std::string("the output thread has no COM session"));
        auto stream = std::make_unique<WasapiStream>(stop_.get(), wake_.get());
        // The enumerator is lent for this call only. The stream keeps COM objects of its own, so
        // it should be gone before the session is.
        if (auto opened = stream->open(*session->enumerator.get()); !opened) return std::unexpected(opened.error());
        return stream;
    }

    // The wait for when no stream is open: there is no device event to listen to.
    Woke wait(std::chrono::milliseconds timeout) override {
        const HANDLE handles[] = {stop_.get(), wake_.get()};
        constexpr Woke meaning[] = {Woke::stop, Woke::wake};
        return wait_for(handles, meaning, timeout);
    }

    // The steady clock never goes back, so differences between two readings hold when the system
    // time is changed.
    std::chrono::nanoseconds now() override { return std::chrono::steady_clock::now().time_since_epoch(); }

    // Several wakes before the next wait merge into one, so whoever is woken should look at all
    // pending work and not count wakes.
    void wake() override {
        if (wake_.get()) SetEvent(wake_.get());
    }
    void stop() override {
        if (stop_.get()) SetEvent(stop_.get());
    }

private:
    // Manual reset, and nothing here resets it: once stop is called, each later wait that includes
    // it returns Woke::stop at once, whether a stream is open or not.
    Event stop_{true};
    // Auto-reset: a wake that arrives while the stream runs is taken by its next wait.
    Event wake_{false};
    std::weak_ptr<ThreadSession> session_;
};

}  // namespace

// The output owns the device, and with it the stop and wake events that its streams borrow.
std::shared_ptr<SoundOutputPort> system_sound_output() {
    return std::make_shared<StreamOutput>(std::make_unique<WasapiDevice>());
}

}  // namespace pexlor::desktop::sound
