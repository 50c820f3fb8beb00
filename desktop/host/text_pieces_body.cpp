/*
 * Turns each span of a text into a buffer that points at its characters without copying them, so
 * the text must outlive the buffers.
 */
#include "desktop/host/text_pieces_body.hpp"

namespace pexlor::desktop {

std::vector<boost::asio::const_buffer> piece_buffers(const TextPieces& text) {
    std::vector<boost::asio::const_buffer> buffers;
    buffers.reserve(text.spans().size());
    for (const auto& span : text.spans()) buffers.emplace_back(span.text.data(), span.text.size());
    return buffers;
}

}  // namespace pexlor::desktop
