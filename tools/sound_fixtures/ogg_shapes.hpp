#pragma once
// Ogg Vorbis files whose comment header is replaced by one of our choosing
// (cover art, long or many comments), laid on pages of a chosen size: the
// shapes real tagged files take, built from a small sox-made file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pexlor::tools {

using OggBytes = std::vector<std::uint8_t>;

// `ogg` with its comment header holding `comments` ("NAME=value" each) and
// every header page holding at most `page_segments` lacing values (255 is
// libogg's fullest page, about 64 KiB). The audio pages are kept as they
// are, renumbered. Nullopt when `ogg` does not begin with the three headers.
std::optional<OggBytes> with_comments(std::span<const std::uint8_t> ogg, const std::vector<std::string>& comments,
                                      int page_segments = 255);

// The same with a comment packet of any bytes, for headers that lie.
std::optional<OggBytes> with_comment_packet(std::span<const std::uint8_t> ogg, const OggBytes& packet,
                                            int page_segments = 255);
// The comment packet with these comments, as a tagger writes it.
OggBytes comment_packet(const std::vector<std::string>& comments);

// "METADATA_BLOCK_PICTURE=" and, in Base64, a front-cover picture block
// around `picture_bytes` bytes of picture, as taggers embed cover art.
std::string cover_art_comment(std::size_t picture_bytes);

struct OggShape {
    std::string name;
    OggBytes bytes;
};

// The fuzz seeds: comment headers over several pages of both sizes, made
// from a small file.
std::vector<OggShape> seed_shapes(std::span<const std::uint8_t> small_ogg);

}  // namespace pexlor::tools
