// Decoding a 5-minute 48 kHz stereo Ogg and MP3 as bind sounds are played
// (block by block into a voice-sized buffer) beside decoding the whole file
// into memory first, with the peak of the heap during each; the same WAV
// (16-bit) decoded beside its anchors, reading the file in the same blocks
// and converting each sample to float in a plain loop, and reading alone;
// and the mixer's
// cost per second of output with 16 voices resampled from 44.1 kHz, beside a
// plain sum of 16 buffers at the output rate. And a short Ogg whose comment
// header is 7 MiB (cover art of that size), from open to its last sample.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/sound/mixer.hpp"
#include "desktop/sound/sound_decoder.hpp"
#include "desktop/sound/fixtures/ogg_shapes.hpp"

namespace pexlor::desktop::sound {
namespace {

// Adds the bytes of blocks mapped on their own to those in use on the ordinary heap. The C library
// may serve large requests, such as a whole decoded file, by mapping, and uordblks leaves those
// out.
std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::string long_file(const char* extension) {
    return std::string(PEXLOR_SOUND_FIXTURES) + "/long-48000." + extension;
}

// Opens the file anew in each iteration and pulls blocks until the decoder gives none. The heap is
// read once after each block, so memory taken and freed again within a single read does not show
// in the peak. With `whole` set, the decoded samples pile up in `all`; otherwise `all` stays empty
// and each block overwrites the last.
void decode(benchmark::State& state, const char* extension, bool whole) {
    std::size_t peak_over_start = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const std::size_t start = heap_in_use();
        std::size_t peak = start;
        auto decoder = open_decoder(*open_file_source(long_file(extension)));
        if (!decoder) {
            state.SkipWithError(decoder.error().c_str());
            return;
        }
        const std::size_t channels = (*decoder)->channels();
        std::vector<float> block(1024 * channels);
        std::vector<float> all;
        frames = 0;
        // Zero frames ends the loop. A read may fill only part of the block, so the count
        // returned, not the block's size, says how much is valid: 1024 stereo frames append 2048
        // floats, and 100 frames append 200.
        while (const std::size_t n = (*decoder)->read_frames(block)) {
            frames += n;
            if (whole) all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n * channels));
            peak = std::max(peak, heap_in_use());
        }
        benchmark::DoNotOptimize(all.data());
        // `peak` starts at `start` and only grows, so this unsigned difference cannot wrap below
        // zero. The largest of the iterations is reported.
        peak_over_start = std::max(peak_over_start, peak - start);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak_over_start) / (1024.0 * 1024.0);
    // The frames of one iteration, since the count is reset in each. Five minutes is 14,400,000
    // frames, which gives 300.
    state.counters["audio_s"] = static_cast<double>(frames) / 48000.0;
}

void BM_DecodeOggStreaming(benchmark::State& state) { decode(state, "ogg", false); }
void BM_DecodeOggWholeFile(benchmark::State& state) { decode(state, "ogg", true); }
void BM_DecodeMp3Streaming(benchmark::State& state) { decode(state, "mp3", false); }
void BM_DecodeMp3WholeFile(benchmark::State& state) { decode(state, "mp3", true); }

void BM_DecodeWavStreaming(benchmark::State& state) { decode(state, "wav", false); }

// The WAV's anchors: its data read in the blocks the decoder reads for
// decode() (1024 frames), with `convert` given each block.
template <class Convert>
void read_wav_blocks(benchmark::State& state, Convert convert) {
    constexpr std::size_t kHeaderBytes = 44;  // sox's plain header
    // A frame is two 16-bit samples, 4 bytes, so a block is 4096 bytes. That is 2048 samples,
    // exactly what `block` holds; a larger read would let `convert` write past its end.
    constexpr std::size_t kBlockBytes = 1024 * 4;
    std::vector<std::uint8_t> bytes(kBlockBytes);
    std::vector<float> block(1024 * 2);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(long_file("wav").c_str(), "rb");
        if (!file) return state.SkipWithError("long-48000.wav is missing");
        // Starts at the samples, so that the header's bytes are neither converted nor counted as
        // frames.
        std::fseek(file, kHeaderBytes, SEEK_SET);
        frames = 0;
        while (const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file)) {
            // `got` is in bytes: a full block of 4096 passes 2048 samples to `convert` and adds
            // 1024 frames below. The last block may be shorter.
            convert(bytes.data(), got / 2, block.data());
            // Without this the compiler could drop a conversion whose result nothing reads.
            benchmark::DoNotOptimize(block.data());
            frames += got / 4;
        }
        std::fclose(file);
    }
    state.counters["audio_s"] = static_cast<double>(frames) / 48000.0;
}

void BM_WavAnchorReadAndConvert(benchmark::State& state) {
    read_wav_blocks(state, [](const std::uint8_t* in, std::size_t n, float* out) {
        for (std::size_t i = 0; i < n; ++i) {
            std::int16_t sample;
            // Copied rather than read through a cast pointer, which would break the aliasing
            // rules. The two bytes are taken in the machine's own order, which matches the WAV's
            // on a little-endian machine.
            std::memcpy(&sample, in + i * 2, 2);
            // Maps the 16-bit range to -1.0 up to just under 1.0: -32768 gives -1.0 and 16384
            // gives 0.5.
            out[i] = static_cast<float>(sample) / 32768.0f;
        }
    });
}

void BM_WavAnchorPlainRead(benchmark::State& state) {
    // Converts nothing, so the gap between this and the other anchor is the cost of the conversion
    // loop.
    read_wav_blocks(state, [](const std::uint8_t*, std::size_t, float*) {});
}

void BM_DecodeOggWithSevenMiBComment(benchmark::State& state) {
    std::ifstream in(std::string(PEXLOR_SOUND_FIXTURES) + "/stereo-44100.ogg", std::ios::binary);
    const std::vector<std::uint8_t> plain{std::istreambuf_iterator<char>(in), {}};
    // One comment of 7,340,032 letters after its name. The tagged file is built once before the
    // loop, so its own bytes are already part of each iteration's starting heap.
    const auto tagged = tools::with_comments(plain, {"DESCRIPTION=" + std::string(7 * 1024 * 1024, 'x')});
    if (!tagged) {
        state.SkipWithError("stereo-44100.ogg is missing");
        return;
    }
    std::size_t peak_over_start = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const std::size_t start = heap_in_use();
        std::size_t peak = start;
        auto decoder = open_decoder(memory_source(*tagged));
        if (!decoder) {
            state.SkipWithError(decoder.error().c_str());
            return;
        }
        // The only heap reading after the start, taken once the decoder is open and before `block`
        // exists. The counter therefore shows what remains held after opening, not what decoding
        // adds.
        peak = std::max(peak, heap_in_use());
        std::vector<float> block(1024 * std::size_t{(*decoder)->channels()});
        frames = 0;
        while (const std::size_t n = (*decoder)->read_frames(block)) frames += n;
        peak_over_start = std::max(peak_over_start, peak - start);
    }
    state.counters["heap_after_open_MiB"] = static_cast<double>(peak_over_start) / (1024.0 * 1024.0);
    state.counters["audio_s"] = static_cast<double>(frames) / 44100.0;
}

// A sine wave, interleaved, with the same value in every channel of a frame. The 0.05 amplitude
// leaves room for summing: 16 voices at a gain of 0.6 reach at most 0.48, well inside the range of
// -1 to 1.
std::vector<float> tone(std::size_t frames, std::size_t channels, double hertz, double rate) {
    std::vector<float> samples(frames * channels);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < channels; ++c)
            samples[f * channels + c] = 0.05f * static_cast<float>(std::sin(6.283185307179586 * hertz * static_cast<double>(f) / rate));
    return samples;
}

// One second of 48 kHz stereo output in 10 ms blocks per iteration.
void BM_MixerSixteenVoicesPerSecond(benchmark::State& state) {
    // 44100 frames at 44.1 kHz last one second, as long as the 100 blocks of 480 frames at 48 kHz
    // mixed below.
    const auto source = tone(44100, 2, 440.0, 44100.0);
    std::vector<float> block(480 * 2);
    for (auto _ : state) {
        // Each iteration gets a new mixer with freshly filled voices, and making them is kept off
        // the clock so that only the mixing is timed.
        state.PauseTiming();
        Mixer mixer;
        for (std::size_t v = 0; v < kMaxVoices; ++v) {
            auto voice = std::make_shared<Voice>(44100, 2, 0.6f, 44100);
            voice->push(source);
            voice->finish();
            mixer.add(voice);
        }
        state.ResumeTiming();
        for (int b = 0; b < 100; ++b) {
            mixer.mix(block, OutputFormat{48000, 2}, 0);
            benchmark::DoNotOptimize(block.data());
        }
    }
}

void BM_PlainSumSixteenBuffersPerSecond(benchmark::State& state) {
    // The tone is already at 48 kHz, so this sum does no resampling, and the gap to the mixer
    // includes that work.
    std::vector<std::vector<float>> voices(kMaxVoices, tone(48000, 2, 440.0, 48000.0));
    std::vector<float> block(480 * 2);
    for (auto _ : state) {
        // 96000 floats in steps of 960 make 100 blocks. The bound is checked against the block's
        // end, so a partial block at the end would be left out rather than read past the buffer.
        for (std::size_t at = 0; at + block.size() <= voices[0].size(); at += block.size()) {
            std::fill(block.begin(), block.end(), 0.0f);
            for (const auto& voice : voices)
                for (std::size_t i = 0; i < block.size(); ++i) block[i] += voice[at + i] * 0.6f;
            for (float& s : block) s = std::fmin(std::fmax(s, -1.0f), 1.0f);
            benchmark::DoNotOptimize(block.data());
        }
    }
}

// The decoding runs have a fixed number of iterations because each goes through a whole file; the
// two mixing ones leave the count to the library.
BENCHMARK(BM_DecodeOggStreaming)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeOggWholeFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeMp3Streaming)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeMp3WholeFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeWavStreaming)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WavAnchorReadAndConvert)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WavAnchorPlainRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeOggWithSevenMiBComment)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MixerSixteenVoicesPerSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSumSixteenBuffersPerSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pexlor::desktop::sound
