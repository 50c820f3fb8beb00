/*
 * Builds a text as a list of spans, each with an owner that keeps its characters alive. The other
 * overloads all end in the one that takes a Span, which alone changes spans_ and size_, so size_
 * stays the sum of the span lengths and no empty span is stored.
 */
#include "desktop/common/text_pieces.hpp"

namespace pexlor::desktop {

void TextPieces::append(std::string text) {
    if (!text.empty()) append(std::make_shared<const std::string>(std::move(text)));
}

void TextPieces::append(Piece piece) {
    if (!piece) return;
    // Taken before the pointer is moved from; the string itself stays where it is, so the view
    // remains valid.
    const std::string_view text = *piece;
    append(Span{std::move(piece), text});
}

void TextPieces::append(Span span) {
    if (!span.owner || span.text.empty()) return;
    size_ += span.text.size();
    spans_.push_back(std::move(span));
}

void TextPieces::append(const TextPieces& other) {
    for (const Span& span : other.spans_) append(span);
}

std::string TextPieces::joined() const {
    std::string out;
    out.reserve(size_);
    for (const Span& span : spans_) out += span.text;
    return out;
}

}  // namespace pexlor::desktop
