// Imported pictures of any size: decoded within the budget and fitted into 512.
#include <cstddef>
#include <cstdint>

#include "core/fuzz/picture_fuzz_checks.hpp"
#include "core/picture/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pexlor::core::fuzz::check_raster(pexlor::core::decode_image_512({data, size}));
    return 0;
}
