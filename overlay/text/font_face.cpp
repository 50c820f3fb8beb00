// The one translation unit that compiles the font rasteriser: its functions
// stay private to this file.
#include "overlay/text/font_face.hpp"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace pexlor::overlay {

struct FontFace::Parsed {
    std::vector<std::uint8_t> bytes;  // stbtt_fontinfo points into these
    stbtt_fontinfo info{};
    float units_per_em = 0;
};

FontFace::FontFace(std::unique_ptr<Parsed> parsed) : parsed_(std::move(parsed)) {}
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::parse(std::vector<std::uint8_t> bytes) {
    // The parser reads tables at offsets it finds in the file, unchecked
    // against its length below a header's size: refuse what cannot hold one.
    if (bytes.size() < 12 || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    auto parsed = std::make_unique<Parsed>();
    parsed->bytes = std::move(bytes);
    const int offset = stbtt_GetFontOffsetForIndex(parsed->bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&parsed->info, parsed->bytes.data(), offset)) return nullptr;
    const float one_pixel = stbtt_ScaleForMappingEmToPixels(&parsed->info, 1.0f);
    if (!(one_pixel > 0)) return nullptr;
    parsed->units_per_em = 1.0f / one_pixel;
    return std::unique_ptr<FontFace>(new FontFace(std::move(parsed)));
}

std::uint32_t FontFace::glyph_index(char32_t character) const {
    const int glyph = stbtt_FindGlyphIndex(&parsed_->info, static_cast<int>(character));
    return glyph > 0 ? static_cast<std::uint32_t>(glyph) : 0;
}

float FontFace::units_per_em() const { return parsed_->units_per_em; }

std::optional<LineMetrics> FontFace::line_metrics() const {
    // Every TrueType font has an hhea table; stb reads it unconditionally.
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&parsed_->info, &ascent, &descent, &gap);
    return LineMetrics{static_cast<float>(ascent), static_cast<float>(descent), static_cast<float>(gap)};
}

GlyphMetrics FontFace::glyph_metrics(std::uint32_t glyph, float px) const {
    const float scale = px / parsed_->units_per_em;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&parsed_->info, static_cast<int>(glyph), scale, scale, &x0, &y0, &x1, &y1);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&parsed_->info, static_cast<int>(glyph), &advance, &bearing);
    GlyphMetrics metrics;
    metrics.xmin = x0;
    metrics.ymin = -y1;  // stb's box points downwards
    metrics.width = x1 > x0 ? static_cast<std::uint32_t>(x1 - x0) : 0;
    metrics.height = y1 > y0 ? static_cast<std::uint32_t>(y1 - y0) : 0;
    metrics.advance = static_cast<float>(advance) * scale;
    return metrics;
}

std::vector<std::uint8_t> FontFace::rasterize(std::uint32_t glyph, float px, const GlyphMetrics& metrics) const {
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(metrics.width) * metrics.height);
    if (coverage.empty()) return coverage;
    const float scale = px / parsed_->units_per_em;
    stbtt_MakeGlyphBitmap(&parsed_->info, coverage.data(), static_cast<int>(metrics.width),
                          static_cast<int>(metrics.height), static_cast<int>(metrics.width), scale, scale,
                          static_cast<int>(glyph));
    return coverage;
}

}  // namespace pexlor::overlay
