// Share-code pictures come from other people: decode_image must refuse or
// decode anything without a memory error, never past 512 x 512.
#include <cstddef>
#include <cstdint>

#include "core/fuzz/picture_fuzz_checks.hpp"
#include "core/picture/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pexlor::core::fuzz::check_raster(pexlor::core::decode_image({data, size}));
    return 0;
}
