#pragma once
// What every decoded picture must satisfy, whatever the input was.
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <span>
#include <string>

#ifdef PEXLOR_FUZZ_REPLAY
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/raster/raster_types.hpp"

namespace pexlor::core::fuzz {

// Hands the bytes to the system in the replay build, where memcheck checks
// every byte a system call reads: a sample never written is reported there,
// however it was copied on the way.
inline void observe(std::span<const std::uint8_t> bytes) {
#ifdef PEXLOR_FUZZ_REPLAY
    static const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink >= 0 && !bytes.empty() && ::write(sink, bytes.data(), bytes.size()) < 0) std::abort();
#else
    (void)bytes;
#endif
}

inline void check_raster(const std::expected<Raster, std::string>& raster) {
    if (!raster) {
        if (raster.error().empty()) std::abort();
        return;
    }
    if (raster->width == 0 || raster->height == 0 || raster->width > 512 || raster->height > 512) std::abort();
    if (raster->pixels.size() != std::size_t{raster->width} * raster->height * 4) std::abort();
    observe(raster->pixels);
}

}  // namespace pexlor::core::fuzz
