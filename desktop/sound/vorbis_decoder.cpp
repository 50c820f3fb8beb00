// Ogg Vorbis through libvorbisfile, reading the ByteSource forward a couple
// of KiB at a time, so a long file never sits whole in memory. vorbisfile
// rather than ogg_sync and vorbis_synthesis by hand: it is what the reference
// tools decode with (start and end trimmed by granule position, holes and
// chained streams handled), and our part stays the reading and its bound.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <vorbis/vorbisfile.h>

#include "desktop/sound/sound_decoder.hpp"

namespace pexlor::desktop::sound {
namespace {

// Cover art lives in the comment header, so headers of several MiB are
// ordinary. Past this many bytes read without one decoded sample (headers,
// or junk between pages) the stream is taken as broken: it bounds what the
// headers can hold in memory.
constexpr std::uint64_t kMaxBytesWithoutSound = 32 * 1024 * 1024;

// Vorbis orders channels its own way; the mixer and the devices take the
// WAVE order (front left, front right, centre, LFE, back, side).
// kWaveOrder[channels - 1][wave] is the Vorbis channel that goes there.
constexpr std::array<std::array<std::uint8_t, 8>, 8> kWaveOrder = {{
    {0},
    {0, 1},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 5, 3, 4},
    {0, 2, 1, 6, 5, 3, 4},
    {0, 2, 1, 7, 5, 6, 3, 4},
}};

// libogg grows the buffers of a packet it assembles by one page at a time.
// Where realloc copies (Windows' heap), a header of several MiB would then be
// copied once per 64 KiB page: a 30 MiB header took 30 s under Wine. So
// before each read the buffers are doubled when less than a page is free;
// libogg only ever needs its storage fields to say how much there is.
constexpr long kPageBytes = 65'307;  // 27 + 255 + 255 * 255
constexpr long kPageSegments = 255;

template <typename T>
bool grow(T*& data, long new_count) {
    void* grown = std::realloc(data, static_cast<std::size_t>(new_count) * sizeof(T));
    if (!grown) return false;
    data = static_cast<T*>(grown);
    return true;
}

void make_room_for_a_page(ogg_stream_state& stream) {
    if (stream.body_data && stream.body_storage - stream.body_fill <= kPageBytes) {
        const long storage = std::max(2 * stream.body_storage, stream.body_fill + 2 * kPageBytes);
        if (grow(stream.body_data, storage)) stream.body_storage = storage;
    }
    if (stream.lacing_vals && stream.granule_vals && stream.lacing_storage - stream.lacing_fill <= kPageSegments + 1) {
        const long storage = std::max(2 * stream.lacing_storage, stream.lacing_fill + 2 * (kPageSegments + 1));
        // Each array alone is fine at the larger size; the count moves only when both have grown.
        if (grow(stream.lacing_vals, storage) && grow(stream.granule_vals, storage)) stream.lacing_storage = storage;
    }
}

// What vorbisfile reads through; it stays where it is while the file is open.
struct Reader {
    OggVorbis_File* file = nullptr;
    std::unique_ptr<ByteSource> source;
    std::uint64_t at = 0;
    std::uint64_t without_sound = 0;
    bool over_bound = false;
    bool ran_out = false;  // a read found the end of the file
};

std::size_t read_source(void* into, std::size_t size, std::size_t count, void* reader_ptr) {
    auto& reader = *static_cast<Reader*>(reader_ptr);
    if (size == 0 || count > std::numeric_limits<std::size_t>::max() / size) return 0;
    const std::uint64_t room = kMaxBytesWithoutSound - reader.without_sound;
    if (room == 0) {
        reader.over_bound = true;
        errno = EFBIG;  // vorbisfile tells a read error from the end by errno
        return 0;
    }
    make_room_for_a_page(reader.file->os);
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size * count, room));
    const std::size_t got = reader.source->read_at(reader.at, std::span(static_cast<std::uint8_t*>(into), wanted));
    reader.at += got;
    reader.without_sound += got;
    if (got == 0) reader.ran_out = true;
    return got / size;
}

// The first page holds a Vorbis identification header.
bool begins_as_vorbis(ByteSource& source) {
    std::array<std::uint8_t, 27> page{};
    if (source.read_at(0, page) != page.size() || std::memcmp(page.data(), "OggS", 4) != 0) return false;
    std::array<std::uint8_t, 7> packet{};
    return source.read_at(page.size() + page[26], packet) == packet.size() && std::memcmp(packet.data(), "\x01vorbis", 7) == 0;
}

std::string open_error(int code, const Reader& reader) {
    if (reader.over_bound) return "the Ogg Vorbis headers are too large";
    // vorbisfile says "not Vorbis" also when the file ends after the first header.
    const bool at_end = reader.ran_out;
    switch (code) {
        case OV_EREAD: return "the file could not be read";
        case OV_ENOTVORBIS:
            return at_end && begins_as_vorbis(*reader.source) ? "the Ogg Vorbis headers are incomplete" : "not an Ogg Vorbis stream";
        case OV_EVERSION: return "the Vorbis version is not supported";
        case OV_EBADHEADER: return at_end ? "the Ogg Vorbis headers are incomplete" : "the Ogg Vorbis headers are malformed";
        default: return "the Ogg Vorbis stream cannot be opened";
    }
}

class VorbisDecoder final : public SoundDecoder {
public:
    explicit VorbisDecoder(std::unique_ptr<ByteSource> source) {
        reader_.file = &file_;
        reader_.source = std::move(source);
    }
    ~VorbisDecoder() override {
        if (open_) ov_clear(&file_);
    }
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    std::expected<void, std::string> open() {
        // No seek callback: vorbisfile then streams forward and never scans
        // the whole file for the links of a chain.
        const ov_callbacks callbacks{read_source, nullptr, nullptr, nullptr};
        if (const int code = ov_open_callbacks(&reader_, &file_, nullptr, 0, callbacks); code != 0)
            return std::unexpected(open_error(code, reader_));  // ov_open_callbacks cleared what it made
        open_ = true;
        const vorbis_info* info = ov_info(&file_, -1);
        if (info->channels < 1 || info->channels > kMaxChannels) return std::unexpected(std::string("unsupported channel count"));
        if (info->rate < 1 || info->rate > static_cast<long>(kMaxSampleRate)) return std::unexpected(std::string("unsupported sample rate"));
        channels_ = static_cast<std::uint16_t>(info->channels);
        rate_ = static_cast<std::uint32_t>(info->rate);
        return {};
    }

    SoundFormat format() const override { return SoundFormat::ogg; }
    std::uint32_t sample_rate() const override { return rate_; }
    std::uint16_t channels() const override { return channels_; }

    std::size_t read_frames(std::span<float> out) override {
        const auto& order = kWaveOrder[channels_ - 1];
        const std::size_t capacity = out.size() / channels_;
        std::size_t written = 0;
        while (written < capacity) {
            if (pending_at_ < pending_frames_) {
                const std::size_t n = std::min(capacity - written, pending_frames_ - pending_at_);
                for (std::size_t f = 0; f < n; ++f)
                    for (std::size_t c = 0; c < channels_; ++c)
                        out[(written + f) * channels_ + c] = pending_[order[c]][pending_at_ + f];
                written += n;
                pending_at_ += n;
                continue;
            }
            if (ended_ || !decode_next()) break;
        }
        return written;
    }

private:
    // The next samples into pending_; false at the end of the stream.
    bool decode_next() {
        for (;;) {
            float** pcm = nullptr;
            int link = 0;
            const long got = ov_read_float(&file_, &pcm, 4096, &link);
            if (got == OV_HOLE) continue;  // a gap in the pages: decoding resumes after it
            if (got <= 0) break;
            // A chained stream may change its format; the voice cannot follow.
            const vorbis_info* info = ov_info(&file_, -1);
            if (info->channels != channels_ || info->rate != static_cast<long>(rate_)) break;
            reader_.without_sound = 0;
            pending_ = pcm;
            pending_frames_ = static_cast<std::size_t>(got);
            pending_at_ = 0;
            return true;
        }
        ended_ = true;
        return false;
    }

    Reader reader_;
    OggVorbis_File file_{};
    bool open_ = false;
    std::uint16_t channels_ = 0;
    std::uint32_t rate_ = 0;
    float** pending_ = nullptr;
    std::size_t pending_frames_ = 0;
    std::size_t pending_at_ = 0;
    bool ended_ = false;
};

}  // namespace

std::expected<std::unique_ptr<SoundDecoder>, std::string> open_vorbis_decoder(std::unique_ptr<ByteSource> source) {
    auto decoder = std::make_unique<VorbisDecoder>(std::move(source));
    if (auto opened = decoder->open(); !opened) return std::unexpected(opened.error());
    return decoder;
}

}  // namespace pexlor::desktop::sound
