// pexlor-process-counts NAME
//   prints "threads T handles H" for the first running process whose image
//   name is NAME (case-insensitive). Exit code 0 when printed, 1 when no such
//   process runs, 2 when its handles cannot be counted.
// The handles are counted in the system's handle table: Wine answers
// GetProcessHandleCount with 0 for every process.
#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

// A snapshot handle, closed on every way out.
struct Snapshot {
    HANDLE handle = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
    ~Snapshot() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

DWORD find_process(HANDLE snapshot, const wchar_t* name) {
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, name) == 0) return entry.th32ProcessID;
    return 0;
}

int count_threads(HANDLE snapshot, DWORD process) {
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int threads = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == process) ++threads;
    return threads;
}

// SystemExtendedHandleInformation (64), as documented for NtQuerySystemInformation.
struct HandleEntry {
    PVOID object;
    ULONG_PTR process;
    ULONG_PTR handle;
    ULONG access;
    USHORT creator_back_trace;
    USHORT object_type;
    ULONG attributes;
    ULONG reserved;
};
struct HandleTable {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry entries[1];
};
constexpr auto kExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);
constexpr NTSTATUS kLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

long count_handles(DWORD process) {
    using Query = NTSTATUS(WINAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return -1;
    std::vector<unsigned char> buffer(1 << 20);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        const NTSTATUS status = query(kExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kLengthMismatch) {
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status < 0) return -1;
        const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
        long handles = 0;
        for (ULONG_PTR i = 0; i < table->count; ++i)
            if (table->entries[i].process == process) ++handles;
        return handles;
    }
    return -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: pexlor-process-counts NAME\n", stderr);
        return 1;
    }
    const Snapshot snapshot;
    if (snapshot.handle == INVALID_HANDLE_VALUE) return 1;
    const DWORD process = find_process(snapshot.handle, argv[1]);
    if (process == 0) return 1;
    const int threads = count_threads(snapshot.handle, process);
    const long handles = count_handles(process);
    if (handles < 0) return 2;
    std::printf("threads %d handles %ld\n", threads, handles);
    return 0;
}
