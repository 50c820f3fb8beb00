/*
 * Fills a buffer with one call to the Windows random generator and turns a failure status into an
 * error text.
 */
#include <windows.h>
#include <bcrypt.h>

#include "desktop/common/system_random.hpp"
#include <fmt/format.h>

namespace pexlor::desktop {

std::expected<void, std::string> fill_system_random(std::span<unsigned char> bytes) {
    // The system-preferred flag goes with a null algorithm handle.
    const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // NTSTATUS is signed and its error codes are negative.
    if (status < 0) return std::unexpected(fmt::format("BCryptGenRandom: status 0x{:08X}", static_cast<unsigned long>(status)));
    return {};
}

}  // namespace pexlor::desktop
