// The present-event counter: a real-time ETW session with the DXGI, D3D9
// and DxgKrnl providers, consumed on pexlor-present-etw.
#include "overlay/metrics/win32/present_monitor.hpp"

#include <windows.h>
#include <evntcons.h>
#include <evntrace.h>

#include <bit>
#include <cstring>
#include <expected>

#include "system/common/channel.hpp"
#include "system/common/named_thread.hpp"
#include "system/common/system_error.hpp"
#include "system/log/logging.hpp"
#include "system/common/win32/missing_declarations.hpp"

namespace pexlor::overlay::win32 {

namespace {

// The session name is placed right behind this structure, so its size is part of the block's
// layout.
static_assert(sizeof(EVENT_TRACE_PROPERTIES) == 120);
static_assert(sizeof(GUID) == sizeof(ProviderGuid));

// Two ids in place of the header's one-element array.
struct DxgKrnlFilter {
    BOOLEAN FilterIn;
    UCHAR Reserved;
    USHORT Count;
    USHORT Events[2];
};
static_assert(sizeof(DxgKrnlFilter) == 8 && offsetof(DxgKrnlFilter, Events) == offsetof(EVENT_FILTER_EVENT_ID, Events));

constexpr ULONGLONG kPresentKeywords = 0x8000000000000002ull;
constexpr ULONGLONG kDxgKrnlKeywords = 0x4000000008000001ull;

using StartResult = std::expected<TRACEHANDLE, std::string>;

std::shared_ptr<spdlog::logger> fps_log() { return pexlor::log::logger("pexlor_overlay::fps"); }

GUID to_guid(const ProviderGuid& provider) { return std::bit_cast<GUID>(provider); }

EVENT_TRACE_PROPERTIES* properties(std::vector<std::uint64_t>& block) {
    // The 64-bit elements give the structure its 8-byte alignment. The pointer holds only while
    // the block lives and is not resized.
    return reinterpret_cast<EVENT_TRACE_PROPERTIES*>(block.data());
}

// OpenTraceW reports failure as INVALID_PROCESSTRACE_HANDLE, not as 0; both are refused here.
bool valid_handle(TRACEHANDLE handle) { return handle != 0 && handle != static_cast<TRACEHANDLE>(INVALID_PROCESSTRACE_HANDLE); }

void stop_session(const std::wstring& name) {
    // StopTraceW writes the session's final state into the properties, so it gets a block of its
    // own. Its status is ignored because finding no session of that name is the usual case at
    // startup.
    auto block = present_trace_properties(name);
    StopTraceW(0, name.c_str(), properties(block));
}

void WINAPI on_present_event(PEVENT_RECORD record) {
    if (record == nullptr) return;
    // UserContext is the logfile's Context, the counters that run_present_consumer keeps alive.
    // ProcessTrace calls this on the consumer thread for each event, so the work must stay short.
    count_present_event(*static_cast<PresentCounters*>(record->UserContext),
                        std::bit_cast<ProviderGuid>(record->EventHeader.ProviderId),
                        record->EventHeader.EventDescriptor.Id, record->EventHeader.ProcessId);
}

ULONG enable(TRACEHANDLE session, const ProviderGuid& provider, ULONGLONG keywords,
             ENABLE_TRACE_PARAMETERS* parameters) {
    const GUID guid = to_guid(provider);
    // The keywords are the match-any mask: an event passes when it has at least one of the bits.
    // The match-all mask and the timeout are 0, so the call adds no further condition and does not
    // wait for the provider.
    return EnableTraceEx2(session, &guid, EVENT_CONTROL_CODE_ENABLE_PROVIDER, TRACE_LEVEL_INFORMATION, keywords, 0, 0,
                          parameters);
}

// The consumer thread's whole run. It sends exactly one result through started, either an error or
// the open trace handle, because start_present_monitor blocks until that arrives. The counters are
// held by shared_ptr so that the raw pointer given to the trace stays valid until ProcessTrace has
// returned.
void run_present_consumer(const std::wstring& name, std::shared_ptr<PresentCounters> counters,
                          system::Sender<StartResult> started) {
    // A session of this name left by a crashed run would refuse ours.
    stop_session(name);
    auto block = present_trace_properties(name);
    TRACEHANDLE session = 0;
    if (const ULONG status = StartTraceW(&session, name.c_str(), properties(block)); status != ERROR_SUCCESS) {
        started.send(std::unexpected("StartTraceW failed: " + system::win32_error_text(status)));
        return;
    }
    const ULONG dxgi = enable(session, kDxgiProvider, kPresentKeywords, nullptr);
    const ULONG d3d9 = enable(session, kD3d9Provider, kPresentKeywords, nullptr);
    // Either provider alone is enough to count presents, so only the failure of both ends the
    // start.
    if (dxgi != ERROR_SUCCESS && d3d9 != ERROR_SUCCESS) {
        // A trace session belongs to the system and outlives the thread that started it, so each
        // exit after StartTraceW stops it by name.
        stop_session(name);
        started.send(std::unexpected("could not enable present providers: " + system::win32_error_text(dxgi) + " / " +
                                     system::win32_error_text(d3d9)));
        return;
    }
    const auto filter_bytes = dxgkrnl_event_filter();
    EVENT_FILTER_DESCRIPTOR filter{};
    // The descriptor only points at the bytes, so filter_bytes must live until the enable call
    // below has returned.
    filter.Ptr = reinterpret_cast<ULONGLONG>(filter_bytes.data());
    filter.Size = static_cast<ULONG>(filter_bytes.size());
    filter.Type = EVENT_FILTER_TYPE_EVENT_ID;
    ENABLE_TRACE_PARAMETERS parameters{};
    parameters.Version = ENABLE_TRACE_PARAMETERS_VERSION_2;
    parameters.EnableFilterDesc = &filter;
    parameters.FilterDescCount = 1;
    // Failure here is only logged: the DXGI and D3D9 counts work without it, and the two dxgk
    // counters then stay at 0.
    if (const ULONG status = enable(session, kDxgKrnlProvider, kDxgKrnlKeywords, &parameters); status != ERROR_SUCCESS)
        fps_log()->warn("could not enable DxgKrnl present fallback: {}", system::win32_error_text(status));

    // LoggerName takes a pointer to non-const characters, hence a writable copy that lives as long
    // as the trace is processed.
    std::wstring logger_name = name;
    EVENT_TRACE_LOGFILEW logfile{};
    logfile.LoggerName = logger_name.data();
    logfile.ProcessTraceMode = PROCESS_TRACE_MODE_REAL_TIME | PROCESS_TRACE_MODE_EVENT_RECORD;
    logfile.EventRecordCallback = on_present_event;
    logfile.Context = counters.get();
    const TRACEHANDLE trace = OpenTraceW(&logfile);
    if (!valid_handle(trace)) {
        stop_session(name);
        started.send(std::unexpected(std::string("OpenTraceW failed")));
        return;
    }
    // Must come before ProcessTrace, which blocks until the trace ends; sent after it, the waiting
    // starter would hang for the whole session.
    started.send(trace);
    // Closing the handle (the monitor's stop) makes ProcessTrace return.
    if (const ULONG status = ProcessTrace(const_cast<TRACEHANDLE*>(&trace), 1, nullptr, nullptr); status != 0)
        fps_log()->warn("ETW present consumer stopped: {}", status);
    else
        fps_log()->debug("ETW present consumer ended");
    CloseTrace(trace);
    stop_session(name);
}

class EtwPresentMonitor final : public PresentMonitor {
public:
    EtwPresentMonitor(std::shared_ptr<PresentCounters> counters, TRACEHANDLE trace, system::NamedThread thread)
        : counters_(std::move(counters)), trace_(trace), thread_(std::move(thread)) {}
    ~EtwPresentMonitor() override {
        // Closed before the join, since the thread sits in ProcessTrace until then and joining
        // first could wait without end.
        CloseTrace(trace_);
        thread_.join();
    }
    PresentCounters& counters() override { return *counters_; }

private:
    std::shared_ptr<PresentCounters> counters_;
    TRACEHANDLE trace_;
    system::NamedThread thread_;
};

class EtwPresentService final : public PresentMonitorService {
public:
    std::expected<std::unique_ptr<PresentMonitor>, std::string> start_present_monitor() override {
        auto counters = std::make_shared<PresentCounters>();
        auto [sender, receiver] = system::make_channel<StartResult>();
        auto body = [counters, sender = std::move(sender)] {
            run_present_consumer(std::wstring(kPresentTraceName), counters, sender);
        };
        auto thread = system::NamedThread::spawn("pexlor-present-etw", system::kDefaultThreadStack, std::move(body));
        if (!thread) return std::unexpected("could not start the ETW thread: " + thread.error());
        // The body, and the sender it holds, goes when the thread ends.
        auto result = receiver.recv();
        // An empty result means that the sender was destroyed without sending.
        if (!result) {
            thread->join();
            return std::unexpected(std::string("the ETW thread exited before starting"));
        }
        if (!*result) {
            // The consumer has stopped any session it started before it sends an error, so this
            // join is short and a new start finds the name free.
            thread->join();
            return std::unexpected(std::move(result->error()));
        }
        // The outer dereference opens the received message, the inner one the trace handle in it.
        return std::make_unique<EtwPresentMonitor>(std::move(counters), **result, std::move(*thread));
    }
};

}  // namespace

std::vector<std::uint64_t> present_trace_properties(std::wstring_view name) {
    // The block holds the structure, the name and its terminator, rounded up to whole 64-bit
    // words. A name of 10 characters needs 120 + 11 * 2 = 142 bytes, so (142 + 7) / 8 = 18 words
    // are allocated while BufferSize says 142.
    const std::size_t bytes = sizeof(EVENT_TRACE_PROPERTIES) + (name.size() + 1) * sizeof(wchar_t);
    std::vector<std::uint64_t> block((bytes + 7) / 8, 0);
    auto* p = properties(block);
    p->Wnode.BufferSize = static_cast<ULONG>(bytes);
    p->Wnode.Flags = WNODE_FLAG_TRACED_GUID;
    p->Wnode.ClientContext = 1;  // query-performance-counter time stamps
    // Buffers are sized in kilobytes, so at most 8 of 8 KB are in use.
    p->BufferSize = 8;
    p->MinimumBuffers = 2;
    p->MaximumBuffers = 8;
    p->LogFileMode = EVENT_TRACE_REAL_TIME_MODE;
    // In seconds: partly filled buffers are handed over every second, so at low event rates the
    // counts can lag by about that long.
    p->FlushTimer = 1;
    p->LoggerNameOffset = sizeof(EVENT_TRACE_PROPERTIES);
    p->LogFileNameOffset = 0;
    // The view's characters are copied without a terminator; the zero-filled block supplies it.
    std::memcpy(reinterpret_cast<char*>(p) + sizeof(EVENT_TRACE_PROPERTIES), name.data(), name.size() * sizeof(wchar_t));
    return block;
}

std::vector<std::uint8_t> dxgkrnl_event_filter() {
    // TRUE lets only the listed ids through, and 2 is the length of the list. match_present_event
    // tests for the same two ids, so a new one must be added in both places.
    const DxgKrnlFilter filter{TRUE, 0, 2, {171, 215}};
    std::vector<std::uint8_t> bytes(sizeof filter);
    std::memcpy(bytes.data(), &filter, sizeof filter);
    return bytes;
}

std::unique_ptr<PresentMonitorService> make_present_monitor_service() { return std::make_unique<EtwPresentService>(); }

}  // namespace pexlor::overlay::win32
