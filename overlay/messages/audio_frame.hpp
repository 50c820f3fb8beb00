#pragma once
// One analysed audio frame, as the spectrum analysis produces it and the
// audio radar draws it. Every copy is a deep copy.
#include <cstdint>
#include <vector>

namespace pexlor::overlay {

inline constexpr std::size_t kSpectrumBands = 128;
inline constexpr float kDecibelFloor = -80.0f;

// 128 band levels, each at the decibel floor.
std::vector<float> new_spectrum();

struct AudioFrame {
    bool running = false;
    std::vector<float> left = new_spectrum();
    std::vector<float> right = new_spectrum();
    float direction = 0.0f;
    float energy = 0.0f;
    float leftThud = 0.0f;
    float rightThud = 0.0f;
    float leftTexture = 0.0f;
    float rightTexture = 0.0f;
    float leftSnap = 0.0f;
    float rightSnap = 0.0f;
    std::uint64_t seq = 0;

    // Both spectra at the floor, every other field zero or false.
    static AudioFrame default_frame() { return AudioFrame{}; }

    friend bool operator==(const AudioFrame&, const AudioFrame&) = default;
};

inline std::vector<float> new_spectrum() { return std::vector<float>(kSpectrumBands, kDecibelFloor); }

}  // namespace pexlor::overlay
