// pexlor-process-counts NAME
//   prints "threads T handles H" for the first running process whose image
//   name is NAME (case-insensitive). Exit code 0 when printed, 1 when no such
//   process runs, 2 when its handle count cannot be read.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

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
    const HANDLE opened = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, process);
    if (opened == nullptr) return 2;
    DWORD handles = 0;
    const BOOL counted = GetProcessHandleCount(opened, &handles);
    CloseHandle(opened);
    if (!counted) return 2;
    std::printf("threads %d handles %lu\n", threads, static_cast<unsigned long>(handles));
    return 0;
}
