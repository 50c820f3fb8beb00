#pragma once
// The pictures the picture benchmarks decode, made in memory (each once).
#include "core/tests/support/picture_fixtures.hpp"

namespace pexlor::core::bench {

// 200 whole-screen 256 x 256 frames: a 64-colour moving pattern with a cross.
const fixtures::Bytes& animated_gif();
// 200 frames of a 160 x 160 ring sprite, each cleared by disposal 2.
const fixtures::Bytes& sprite_gif();
// A photo-sized 6000 x 4000 RGB picture with smooth gradients.
const fixtures::Bytes& large_png();
const fixtures::Bytes& large_jpeg();

}  // namespace pexlor::core::bench
