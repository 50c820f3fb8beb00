#include "desktop/fuzz/sound_decoder_fuzz.hpp"

// As the program opens MP3: only after the frame check, from the first frame.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pexlor::desktop::sound;
    const std::span<const std::uint8_t> bytes(data, size);
    auto source = memory_source(bytes);
    const auto first = find_mp3_frames(*source);
    if (!first) return 0;
    fuzzing::decode_to_end(open_mp3_decoder(std::move(source), *first), size);
    return 0;
}
