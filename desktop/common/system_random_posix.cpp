/*
 * Fills a buffer from getrandom, looping until every byte is written or a call fails.
 */
#ifndef _WIN32
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "desktop/common/system_random.hpp"

namespace pexlor::desktop {

std::expected<void, std::string> fill_system_random(std::span<unsigned char> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            // A signal interrupted the call and no byte was written, so the same remainder is
            // asked for again.
            if (errno == EINTR) continue;
            return std::unexpected(fmt::format("could not read the system's random generator: {}", std::strerror(errno)));
        }
        // A call may give fewer bytes than asked for; the next one starts after them.
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace pexlor::desktop
#endif
