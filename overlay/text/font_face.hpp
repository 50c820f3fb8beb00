#pragma once
// A parsed TrueType font: character map, line metrics, glyph boxes and
// coverage bitmaps at a pixel size. The font keeps its file's bytes alive.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pexlor::overlay {

struct LineMetrics {
    float ascent = 0;  // font units, up positive
    float descent = 0;  // font units, negative below the baseline
    float line_gap = 0;
};

struct GlyphMetrics {
    std::int32_t xmin = 0;  // bitmap's left edge from the pen
    std::int32_t ymin = 0;  // bitmap's bottom edge from the baseline, up positive
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float advance = 0;  // pixels
};

class FontFace {
public:
    // Collection index 0; none when the bytes do not parse.
    static std::unique_ptr<FontFace> parse(std::vector<std::uint8_t> bytes);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // 0 for a character the font does not map.
    std::uint32_t glyph_index(char32_t character) const;
    float units_per_em() const;
    std::optional<LineMetrics> line_metrics() const;
    GlyphMetrics glyph_metrics(std::uint32_t glyph, float px) const;
    // width * height coverage bytes, rows top to bottom.
    std::vector<std::uint8_t> rasterize(std::uint32_t glyph, float px, const GlyphMetrics& metrics) const;

private:
    struct Parsed;
    explicit FontFace(std::unique_ptr<Parsed> parsed);
    std::unique_ptr<Parsed> parsed_;
};

}  // namespace pexlor::overlay
