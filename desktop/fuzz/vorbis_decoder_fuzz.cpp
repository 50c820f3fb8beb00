/*
 * Feeds arbitrary bytes to the Vorbis decoder and, if it opens, decodes them under decode_to_end's
 * checks.
 */
#include "desktop/fuzz/sound_decoder_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pexlor::desktop::sound;
    const std::span<const std::uint8_t> bytes(data, size);
    fuzzing::decode_to_end(open_vorbis_decoder(memory_source(bytes)), size);
    return 0;
}
