#pragma once
// Sound files of any of the three formats, told apart by their content (the
// file name's extension is never looked at) and decoded a few thousand
// frames at a time into float samples.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "desktop/sound/byte_source.hpp"

namespace pexlor::desktop::sound {

enum class SoundFormat { wav, ogg, mp3 };

std::string_view format_name(SoundFormat format);

// Headers are checked before anything is allocated from them.
inline constexpr std::uint16_t kMaxChannels = 8;
inline constexpr std::uint32_t kMaxSampleRate = 384'000;

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;
    virtual SoundFormat format() const = 0;
    virtual std::uint32_t sample_rate() const = 0;
    virtual std::uint16_t channels() const = 0;
    // Interleaved frames into `out` (whole frames, full scale at +-1); the
    // number of frames, 0 at the end. A fault inside the stream ends it.
    virtual std::size_t read_frames(std::span<float> out) = 0;
};

// The format the bytes begin with; none for anything else. MP3 needs several
// consecutive valid frame headers, so text or junk named .mp3 is refused.
std::expected<SoundFormat, std::string> sniff_format(ByteSource& source);

// The error says what is wrong; callers log "could not decode a sound clip".
std::expected<std::unique_ptr<SoundDecoder>, std::string> open_decoder(std::unique_ptr<ByteSource> source);

// Each format's decoder (wave_reader.cpp, vorbis_decoder.cpp, mp3_decoder.cpp).
std::expected<std::unique_ptr<SoundDecoder>, std::string> open_wave_decoder(std::unique_ptr<ByteSource> source);
std::expected<std::unique_ptr<SoundDecoder>, std::string> open_vorbis_decoder(std::unique_ptr<ByteSource> source);
std::expected<std::unique_ptr<SoundDecoder>, std::string> open_mp3_decoder(std::unique_ptr<ByteSource> source,
                                                                           std::uint64_t first_frame);

// Where the first MPEG audio frame starts when at least kMp3FramesToTrust
// frames follow one another from there (or run to the file's end).
inline constexpr int kMp3FramesToTrust = 4;
std::expected<std::uint64_t, std::string> find_mp3_frames(ByteSource& source);

}  // namespace pexlor::desktop::sound
