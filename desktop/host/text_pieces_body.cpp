#include "desktop/host/text_pieces_body.hpp"

namespace pexlor::desktop {

std::vector<boost::asio::const_buffer> piece_buffers(const TextPieces& text) {
    std::vector<boost::asio::const_buffer> buffers;
    buffers.reserve(text.pieces().size());
    for (const auto& piece : text.pieces()) buffers.emplace_back(piece->data(), piece->size());
    return buffers;
}

}  // namespace pexlor::desktop
