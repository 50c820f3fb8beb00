#pragma once
// A bare TCP connection to the host, for requests no HTTP client would send:
// bytes dripped one at a time, a request line that never ends, a body the
// host must not read.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace pexlor::desktop::testing {

#ifdef _WIN32
using NativeSocket = SOCKET;
inline constexpr NativeSocket kNoSocket = INVALID_SOCKET;
inline void close_native(NativeSocket s) { closesocket(s); }
// Winsock wants starting once per process; a second start is harmless.
inline void start_sockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
#else
using NativeSocket = int;
inline constexpr NativeSocket kNoSocket = -1;
inline void close_native(NativeSocket s) { ::close(s); }
inline void start_sockets() {}
#endif

class RawConnection {
public:
    explicit RawConnection(unsigned port) {
        start_sockets();
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket_ == kNoSocket) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<unsigned short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) close();
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    ~RawConnection() { close(); }

    bool open() const { return socket_ != kNoSocket; }

    // False once the host has closed its side (or never let us in).
    bool send(std::string_view bytes) {
        if (!open()) return false;
#ifdef _WIN32
        const int flags = 0;
#else
        const int flags = MSG_NOSIGNAL;
#endif
        while (!bytes.empty()) {
            const auto sent = ::send(socket_, bytes.data(), static_cast<int>(bytes.size()), flags);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // True when the host has sent something or closed its side within `wait`.
    bool readable(std::chrono::milliseconds wait) {
        if (!open()) return true;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket_, &set);
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
        timeval timeout{.tv_sec = static_cast<long>(micros / 1'000'000), .tv_usec = static_cast<long>(micros % 1'000'000)};
        return ::select(static_cast<int>(socket_) + 1, &set, nullptr, nullptr, &timeout) > 0;
    }

    // Everything until the host closes.
    std::string receive_all() {
        std::string received;
        char chunk[4096];
        while (open()) {
            const auto got = ::recv(socket_, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            received.append(chunk, static_cast<std::size_t>(got));
        }
        return received;
    }

    void close() {
        if (socket_ != kNoSocket) close_native(socket_);
        socket_ = kNoSocket;
    }

private:
    NativeSocket socket_ = kNoSocket;
};

}  // namespace pexlor::desktop::testing
