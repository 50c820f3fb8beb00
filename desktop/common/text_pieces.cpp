#include "desktop/common/text_pieces.hpp"

namespace pexlor::desktop {

void TextPieces::append(std::string text) {
    if (!text.empty()) append(std::make_shared<const std::string>(std::move(text)));
}

void TextPieces::append(Piece piece) {
    if (!piece || piece->empty()) return;
    size_ += piece->size();
    pieces_.push_back(std::move(piece));
}

std::string TextPieces::joined() const {
    std::string out;
    out.reserve(size_);
    for (const Piece& piece : pieces_) out += *piece;
    return out;
}

}  // namespace pexlor::desktop
