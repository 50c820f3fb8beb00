#pragma once
// stb_image's own loaders, for comparison in the benchmarks only: the
// program never uses its GIF loader.
#include <cstdint>
#include <span>
#include <vector>

namespace pexlor::core::bench {

// Frames decoded by stbi_load_gif_from_memory (0 on failure).
int stb_decode_gif(std::span<const std::uint8_t> bytes);
// The same call, then each canvas as standard Base64: the texts decode_gif
// gives, made with stb_image (the frame count; 0 on failure).
int stb_decode_gif_base64(std::span<const std::uint8_t> bytes);
// The same call's canvases, frame after frame (empty on failure), for
// checking that both decoders give the same pixels.
std::vector<std::uint8_t> stb_gif_canvases(std::span<const std::uint8_t> bytes);
// stbi_load_from_memory, then the same triangle fit into 512 with
// stb_image_resize; returns the output width (0 on failure).
int stb_decode_512(std::span<const std::uint8_t> bytes);

}  // namespace pexlor::core::bench
