/*
 * Fetches one address over WinHTTP with blocking calls and hands the answer to the receiver as it
 * arrives. Each get splits the address, opens its own session, connection and request, sends,
 * reports status and headers through receiver.head, then passes the body on in pieces through
 * receiver.body. Nothing is kept between calls. An HTTP error status or a redirect is not a
 * failure here: it reaches the receiver in the head, and an error is returned when a WinHTTP call
 * itself fails.
 */
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "desktop/update/system_update_ports.hpp"
#include "desktop/update/update_failures.hpp"
#include "desktop/update/win32/wide_text.hpp"
#include "system/common/system_error.hpp"

namespace pexlor::desktop {
namespace {

// Owns one WinHTTP handle. Copying is deleted because two owners would close the same handle
// twice.
struct InternetHandle {
    HINTERNET handle = nullptr;
    explicit InternetHandle(HINTERNET h) : handle(h) {}
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    ~InternetHandle() {
        if (handle != nullptr) WinHttpCloseHandle(handle);
    }
    explicit operator bool() const { return handle != nullptr; }
};

// WinHTTP's codes have their messages in winhttp.dll, not in the system table.
std::string winhttp_error(UpdateStep step) {
    // Read first, because the calls below may replace the last error.
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A code without a message gives an empty text; the code itself still goes into the failure.
    std::string message = length ? utf8_text(std::wstring_view(buffer, length)) : std::string();
    if (buffer != nullptr) LocalFree(buffer);
    return update_failure(step, message, system::hresult_from_win32(code));
}

// A header of any length as UTF-8; none when the response has none.
std::optional<std::string> text_header(HINTERNET request, DWORD header) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, header, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    // Asking without a buffer is expected to fail with this error and the size in bytes; another
    // error, such as a header that is not there, means no value.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, header, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size, WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    // The first size counts the closing NUL and the second does not: for "/a" the sizes are 6 and
    // then 4 bytes, so the text shrinks from 3 to 2 characters.
    text.resize(size / sizeof(wchar_t));
    return utf8_text(text);
}

// The default access type stands unless a manual proxy is found, and empty strings mean that no
// name or bypass list is passed to WinHttpOpen.
struct ProxyChoice {
    DWORD access = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
    std::wstring proxy, bypass;
};

// The user's manual proxy when one is set; its automatic settings are left alone.
ProxyChoice configured_proxy() {
    ProxyChoice choice;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return choice;
    if (user.lpszProxy != nullptr && *user.lpszProxy != L'\0') {
        choice.access = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        choice.proxy = user.lpszProxy;
        if (user.lpszProxyBypass != nullptr) choice.bypass = user.lpszProxyBypass;
    }
    // WinHTTP leaves these strings to the caller to free, the unused automatic address included.
    // This has to come after the copies above.
    for (auto* text : {user.lpszAutoConfigUrl, user.lpszProxy, user.lpszProxyBypass})
        if (text != nullptr) GlobalFree(text);
    return choice;
}

class WinHttpClient final : public HttpClient {
public:
    // Success means that the body ended or that the receiver asked to stop; the result does not
    // tell which, so the receiver has to keep track itself.
    std::expected<void, std::string> get(const HttpGet& request, const HttpReceiver& receiver) override {
        const auto url = core::utf8_to_wide(request.url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof(parts);
        // A length of -1 with a null pointer asks for a pointer into url instead of a copy. These
        // parts are not NUL-terminated, hence the strings built with lengths below, and url must
        // stay alive until then.
        parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
        if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return std::unexpected(winhttp_error(UpdateStep::read_address));
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        // The query is held apart from the path and has to be joined on again, or the server would
        // not get it.
        path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (path.empty()) path = L"/";

        const auto proxy = configured_proxy();
        // The three handles are closed in reverse order of declaration: request, connection,
        // session.
        InternetHandle session(WinHttpOpen(L"Pexlor-Updater", proxy.access,
                                           proxy.proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.proxy.c_str(),
                                           proxy.bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : proxy.bypass.c_str(), 0));
        if (!session) return std::unexpected(winhttp_error(UpdateStep::prepare_request));
        const int connect_ms = static_cast<int>(request.connect_timeout.count());
        const int read_ms = static_cast<int>(request.read_timeout.count());
        // The four limits are for resolving, connecting, sending and receiving. Each bounds a
        // single step, so a slow but steady body can take far longer in total than read_timeout.
        if (!WinHttpSetTimeouts(session.handle, connect_ms, connect_ms, read_ms, read_ms))
            return std::unexpected(winhttp_error(UpdateStep::prepare_request));
        InternetHandle connection(WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0));
        if (!connection) return std::unexpected(winhttp_error(UpdateStep::reach_server));
        // The port comes from the address, but TLS does not follow from it: without this flag an
        // https request would go out in plain text.
        const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
        InternetHandle http(WinHttpOpenRequest(connection.handle, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                               WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
        if (!http) return std::unexpected(winhttp_error(UpdateStep::prepare_request));
        // The updater follows redirects itself, each through its address rule.
        DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
        if (!WinHttpSetOption(http.handle, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof(no_redirects)))
            return std::unexpected(winhttp_error(UpdateStep::prepare_request));
        const auto accept = L"Accept: " + core::utf8_to_wide(request.accept);
        // A header length of -1 tells WinHTTP to measure the NUL-terminated text itself.
        if (!WinHttpSendRequest(http.handle, accept.c_str(), DWORD(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            return std::unexpected(winhttp_error(UpdateStep::reach_server));
        if (!WinHttpReceiveResponse(http.handle, nullptr)) return std::unexpected(winhttp_error(UpdateStep::await_answer));

        HttpHead head;
        DWORD status = 0, size = sizeof(status);
        // The number flag has the status written as a DWORD instead of as digits.
        if (!WinHttpQueryHeaders(http.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            return std::unexpected(winhttp_error(UpdateStep::read_answer));
        head.status = static_cast<int>(status);
        wchar_t length[64]{};
        size = sizeof(length);
        // Sizes are in bytes: "1048576" comes back as 14, which is 7 characters. The length stays
        // text here and is not parsed. A missing header is no error.
        if (WinHttpQueryHeaders(http.handle, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length, &size,
                                WINHTTP_NO_HEADER_INDEX))
            head.content_length = utf8_text(std::wstring_view(length, size / sizeof(wchar_t)));
        head.location = text_header(http.handle, WINHTTP_QUERY_LOCATION);
        // The receiver can refuse the answer by its head; returning closes the handles and leaves
        // the body unread.
        if (!receiver.head(head)) return {};

        std::vector<std::uint8_t> buffer;
        for (;;) {
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(http.handle, &available))
                return std::unexpected(winhttp_error(UpdateStep::receive_data));
            if (available == 0) return {};
            // One piece is at most 1 MiB, whatever has arrived; the rest is offered again in the
            // next round.
            buffer.resize(std::min<DWORD>(available, 1u << 20));
            DWORD read = 0;
            if (!WinHttpReadData(http.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &read))
                return std::unexpected(winhttp_error(UpdateStep::receive_data));
            if (read == 0) return {};
            // The view points into buffer, which the next round overwrites, so the receiver must
            // copy what it wants to keep.
            if (!receiver.body({buffer.data(), read})) return {};
        }
    }
};

}  // namespace

std::shared_ptr<HttpClient> make_winhttp_client() { return std::make_shared<WinHttpClient>(); }

}  // namespace pexlor::desktop
