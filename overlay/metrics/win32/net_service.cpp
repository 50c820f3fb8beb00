// The ping monitor's system calls: ICMP echo, the resolver and the
// connection state.
#include "overlay/metrics/win32/net_service.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <wininet.h>

#include <cstring>

namespace pexlor::overlay::win32 {

namespace {

constexpr DWORD kRequestBytes = 32;
constexpr DWORD kReplyBytes = 80;  // one ICMP_ECHO_REPLY, the echoed data and 8 spare
// On 64-bit Windows the reply structure takes 40 bytes, so 40 + 32 + 8 fills the 80 exactly; a
// larger request needs a larger reply buffer.
static_assert(sizeof(ICMP_ECHO_REPLY) + kRequestBytes + 8 <= kReplyBytes);

bool connected_now() {
    DWORD flags = 0;
    return InternetGetConnectedState(&flags, 0) != FALSE;
}

class IcmpProbe final : public PingProbe {
public:
    IcmpProbe() {
        WSADATA data{};
        // getaddrinfo needs Winsock started. The result is kept because WSACleanup must be paired
        // with a successful start only.
        winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~IcmpProbe() override {
        if (icmp_ != INVALID_HANDLE_VALUE) IcmpCloseHandle(icmp_);
        if (winsock_) WSACleanup();
    }
    bool connected() override { return connected_now(); }
    bool open() override {
        // Meant for one call per probe: the destructor closes only the handle stored last.
        icmp_ = IcmpCreateFile();
        return icmp_ != INVALID_HANDLE_VALUE;
    }
    std::optional<Ipv4Address> resolve_ipv4(const std::string& host) override {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), "0", &hints, &found) != 0) return std::nullopt;
        std::optional<Ipv4Address> address;
        // Stops at the first IPv4 entry; a host with IPv6 addresses alone ends as nullopt.
        for (const addrinfo* entry = found; entry != nullptr && !address; entry = entry->ai_next) {
            if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            Ipv4Address bytes;
            std::memcpy(bytes.data(), &ipv4->sin_addr, bytes.size());
            address = bytes;
        }
        // The list owns the socket addresses, so it is freed only after the bytes are copied out.
        freeaddrinfo(found);
        return address;
    }
    std::optional<float> echo(const Ipv4Address& address, std::chrono::milliseconds timeout) override {
        IPAddr destination;
        std::memcpy(&destination, address.data(), sizeof destination);
        char request[kRequestBytes] = {};
        alignas(ICMP_ECHO_REPLY) unsigned char reply[kReplyBytes] = {};
        // Blocks the calling thread until a reply arrives or the timeout passes; a timeout comes
        // back as 0 replies.
        const DWORD replies = IcmpSendEcho(icmp_, destination, request, kRequestBytes, nullptr, reply, kReplyBytes,
                                           static_cast<DWORD>(timeout.count()));
        if (replies == 0) return std::nullopt;
        const auto* first = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply);
        // A reply can also carry an error, such as an unreachable destination, which counts as
        // unanswered.
        if (first->Status != IP_SUCCESS) return std::nullopt;
        // Whole milliseconds: a very fast answer is 0, which is why a missing one is nullopt and
        // not 0.
        return static_cast<float>(first->RoundTripTime);
    }

private:
    HANDLE icmp_ = INVALID_HANDLE_VALUE;
    bool winsock_ = false;
};

class Win32NetService final : public NetService {
public:
    bool connected() override { return connected_now(); }
    std::unique_ptr<PingProbe> make_probe() override { return std::make_unique<IcmpProbe>(); }
};

}  // namespace

std::unique_ptr<NetService> make_net_service() { return std::make_unique<Win32NetService>(); }

}  // namespace pexlor::overlay::win32
