/*
 * Rebuilds a small Ogg Vorbis file around a different comment packet, to get streams whose
 * comments are large, numerous or spread over many pages. The input is split into pages and its
 * three header packets are pulled out; the first and third are laid on new pages with the new
 * comments between them, and the audio pages follow with new numbers and checksums. One sequence
 * counter runs through all of these steps. seed_shapes applies this to a fixed set of comment
 * lists.
 */
#include "tools/sound_fixtures/ogg_shapes.hpp"

#include <algorithm>
#include <cstring>

#include <ogg/ogg.h>

#include "core/common/base64.hpp"

namespace pexlor::tools {
namespace {

// Owns copies of both parts, because the pages libogg hands out point into a buffer that
// split_pages clears before it returns.
struct Page {
    OggBytes header, body;
};

// Borrows the page's bytes, so the view is valid only while the page lives and its vectors keep
// their size. The page is not const because setting a checksum writes through the view into the
// header.
ogg_page view(Page& page) {
    return {page.header.data(), static_cast<long>(page.header.size()), page.body.data(), static_cast<long>(page.body.size())};
}

// Least significant byte first, as Ogg page headers and Vorbis comments need: 0x01020304 becomes
// 04 03 02 01.
void put32(OggBytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Most significant byte first, the order of the picture block's fields.
void put32_big(OggBytes& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_text(OggBytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// The whole file goes in at once, so a result other than 1 means the data has ended or has a gap.
// Splitting stops there: a truncated last page is left out, and so is whatever follows damaged
// bytes.
std::vector<Page> split_pages(std::span<const std::uint8_t> ogg) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
    std::copy(ogg.begin(), ogg.end(), buffer);
    ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
    std::vector<Page> pages;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1)
        pages.push_back({OggBytes(page.header, page.header + page.header_len), OggBytes(page.body, page.body + page.body_len)});
    ogg_sync_clear(&sync);
    return pages;
}

// The first three packets and the index of the first page after them.
std::optional<std::pair<std::vector<OggBytes>, std::size_t>> header_packets(std::vector<Page>& pages) {
    if (pages.empty()) return std::nullopt;
    ogg_page first = view(pages[0]);
    ogg_stream_state stream;
    // The stream takes the first page's serial number, and a page with another one is refused by
    // ogg_stream_pagein, which ends the search.
    ogg_stream_init(&stream, ogg_page_serialno(&first));
    std::vector<OggBytes> packets;
    std::size_t next = 0;
    for (; next < pages.size() && packets.size() < 3; ++next) {
        ogg_page page = view(pages[next]);
        if (ogg_stream_pagein(&stream, &page) != 0) break;
        ogg_packet packet;
        // A packet may span pages and a page may hold several packets, so pages are fed until
        // three packets are out. Each is copied because its memory belongs to the stream. Vorbis
        // starts audio on a fresh page, so the index after the last page used is the first audio
        // page.
        while (packets.size() < 3 && ogg_stream_packetout(&stream, &packet) == 1)
            packets.emplace_back(packet.packet, packet.packet + packet.bytes);
    }
    ogg_stream_clear(&stream);
    if (packets.size() < 3) return std::nullopt;
    return std::pair{std::move(packets), next};
}

// Lays packets on pages of at most `page_segments` lacing values, numbered
// from `sequence`; the headers' granule position is 0.
void paginate(const std::vector<OggBytes>& packets, std::uint32_t serial, std::uint32_t& sequence, bool first,
              int page_segments, OggBytes& out) {
    // A slice of one packet, at most 255 bytes, with one lacing value in the page header.
    struct Segment {
        std::size_t packet, offset;
        std::uint8_t size;
    };
    std::vector<Segment> segments;
    for (std::size_t p = 0; p < packets.size(); ++p) {
        std::size_t at = 0;
        // A value below 255 ends a packet, so a length that is a multiple of 255 needs a closing
        // 0: 510 bytes become 255, 255, 0, and an empty packet is a single 0.
        for (;;) {
            const auto size = static_cast<std::uint8_t>(std::min<std::size_t>(255, packets[p].size() - at));
            segments.push_back({p, at, size});
            at += size;
            if (size < 255) break;
        }
    }
    bool continued = false;
    for (std::size_t s = 0; s < segments.size();) {
        // `page_segments` must be from 1 to 255. The count is stored in one byte, and 0 would
        // never advance the loop.
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(page_segments), segments.size() - s);
        OggBytes header = {'O', 'g', 'g', 'S', 0};
        // Bit 1 marks a page that begins inside a packet, bit 2 the first page of the stream.
        header.push_back(static_cast<std::uint8_t>((continued ? 1 : 0) | (first && s == 0 ? 2 : 0)));
        bool packet_ends = false;
        for (std::size_t i = s; i < s + count; ++i) packet_ends |= segments[i].size < 255;
        // All ones is Ogg's mark for a page on which no packet ends.
        const std::uint64_t granule = packet_ends ? 0 : ~std::uint64_t{0};
        put32(header, static_cast<std::uint32_t>(granule));
        put32(header, static_cast<std::uint32_t>(granule >> 32));
        put32(header, serial);
        // Passed by reference, so the numbering carries on in the next call and then in the audio
        // pages.
        put32(header, sequence++);
        put32(header, 0);  // checksum, set below
        header.push_back(static_cast<std::uint8_t>(count));
        OggBytes body;
        for (std::size_t i = s; i < s + count; ++i) {
            header.push_back(segments[i].size);
            const OggBytes& packet = packets[segments[i].packet];
            body.insert(body.end(), packet.begin() + static_cast<std::ptrdiff_t>(segments[i].offset),
                        packet.begin() + static_cast<std::ptrdiff_t>(segments[i].offset + segments[i].size));
        }
        // For a 600-byte packet and two segments per page, the first page holds 255 and 255 and
        // ends no packet. The last value being 255 then marks the second page, with the remaining
        // 90, as continued.
        continued = segments[s + count - 1].size == 255;
        ogg_page page{header.data(), static_cast<long>(header.size()), body.data(), static_cast<long>(body.size())};
        ogg_page_checksum_set(&page);
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), body.begin(), body.end());
        s += count;
    }
}

}  // namespace

// Builds a Vorbis comment header: type byte 3 and the codec name, then the vendor text and each
// comment behind its length. The texts have no terminators, so a wrong length would shift
// everything after it.
OggBytes comment_packet(const std::vector<std::string>& comments) {
    OggBytes packet = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    const std::string vendor = "pexlor fixtures";
    put32(packet, static_cast<std::uint32_t>(vendor.size()));
    put_text(packet, vendor);
    put32(packet, static_cast<std::uint32_t>(comments.size()));
    for (const std::string& comment : comments) {
        put32(packet, static_cast<std::uint32_t>(comment.size()));
        put_text(packet, comment);
    }
    packet.push_back(1);  // framing bit
    return packet;
}

std::optional<OggBytes> with_comments(std::span<const std::uint8_t> ogg, const std::vector<std::string>& comments,
                                      int page_segments) {
    return with_comment_packet(ogg, comment_packet(comments), page_segments);
}

// The file's own comment packet is dropped and `packet` is used as given, without checking its
// content. Returns nullopt when three header packets cannot be read.
std::optional<OggBytes> with_comment_packet(std::span<const std::uint8_t> ogg, const OggBytes& packet,
                                            int page_segments) {
    std::vector<Page> pages = split_pages(ogg);
    auto headers = header_packets(pages);
    if (!headers) return std::nullopt;
    auto& [packets, audio_from] = *headers;
    ogg_page first = view(pages[0]);
    const auto serial = static_cast<std::uint32_t>(ogg_page_serialno(&first));
    std::uint32_t sequence = 0;
    OggBytes out;
    // The identification header has a page of its own; comments and setup follow.
    paginate({packets[0]}, serial, sequence, true, page_segments, out);
    // Comments and setup are laid out in one call, so the setup packet may start on the page where
    // the comments end.
    paginate({packet, packets[2]}, serial, sequence, false, page_segments, out);
    for (std::size_t p = audio_from; p < pages.size(); ++p) {
        Page page = pages[p];
        // Bytes 18 to 21 hold the page number. The new headers may take more or fewer pages than
        // the old ones, and without renumbering a decoder would see lost or repeated pages.
        // Granule positions, flags and audio data stay as they were.
        for (int i = 0; i < 4; ++i) page.header[18 + i] = static_cast<std::uint8_t>(sequence >> (8 * i));
        ++sequence;
        ogg_page og = view(page);
        // The checksum covers the header, so it has to be set after the new number is in place.
        ogg_page_checksum_set(&og);
        out.insert(out.end(), page.header.begin(), page.header.end());
        out.insert(out.end(), page.body.begin(), page.body.end());
    }
    return out;
}

// The fields must keep this order: type, MIME type, description, dimensions, data length, data.
// The fixed start value below makes the same size give the same text on each run.
std::string cover_art_comment(std::size_t picture_bytes) {
    OggBytes block;
    put32_big(block, 3);  // front cover
    const std::string mime = "image/jpeg", description = "cover";
    put32_big(block, static_cast<std::uint32_t>(mime.size()));
    put_text(block, mime);
    put32_big(block, static_cast<std::uint32_t>(description.size()));
    put_text(block, description);
    for (const std::uint32_t v : {600u, 600u, 24u, 0u}) put32_big(block, v);  // width, height, depth, colours
    put32_big(block, static_cast<std::uint32_t>(picture_bytes));
    std::uint32_t noise = 12345;  // picture bytes compress as badly as a JPEG's
    for (std::size_t i = 0; i < picture_bytes; ++i) {
        noise = noise * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods. The unsigned product wraps at 32 bits by definition.
        block.push_back(static_cast<std::uint8_t>(noise >> 24));
    }
    return "METADATA_BLOCK_PICTURE=" + core::base64_encode(block);
}

std::vector<OggShape> seed_shapes(std::span<const std::uint8_t> small_ogg) {
    const std::vector<std::string> tags = {"TITLE=seed", "ARTIST=pexlor"};
    // 9000 picture bytes and 47 bytes of fields become 12064 Base64 characters. A page of 16
    // segments holds at most 4080 bytes, so this comment spans several pages before the tags
    // begin.
    std::vector<std::string> cover_then_tags = {cover_art_comment(9000)};
    cover_then_tags.insert(cover_then_tags.end(), tags.begin(), tags.end());
    std::vector<std::string> many;
    for (int i = 0; i < 1500; ++i) many.push_back("COMMENT=" + std::to_string(i));
    // At 71680 characters this exceeds the 65025 bytes that even a page of 255 segments can hold,
    // so the title after it lies on a later page.
    const std::vector<std::string> long_then_tag = {"DESCRIPTION=" + std::string(70 * 1024, 'x'), "TITLE=seed"};
    struct Recipe {
        const char* name;
        // A reference to one of the lists above, which must therefore outlive the recipes.
        const std::vector<std::string>& comments;
        int page_segments;
    };
    const Recipe recipes[] = {
        {"cover-then-tags-small-pages.ogg", cover_then_tags, 16},
        {"many-comments-small-pages.ogg", many, 16},
        {"long-comment-then-tag.ogg", long_then_tag, 255},
    };
    std::vector<OggShape> shapes;
    // A failure depends on the input's headers and not on the recipe, so an unsuitable file gives
    // an empty list.
    for (const Recipe& r : recipes)
        if (auto bytes = with_comments(small_ogg, r.comments, r.page_segments)) shapes.push_back({r.name, std::move(*bytes)});
    return shapes;
}

}  // namespace pexlor::tools
