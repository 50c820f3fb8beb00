#pragma once
// A Beast body that writes a TextPieces as it is: one buffer per piece, so a
// state answer of tens of megabytes is sent from the snapshot's own texts.
#include <cstdint>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/optional.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>

#include "desktop/common/text_pieces.hpp"

namespace pexlor::desktop {

std::vector<boost::asio::const_buffer> piece_buffers(const TextPieces& text);

struct TextPiecesBody {
    using value_type = TextPieces;

    static std::uint64_t size(const value_type& body) { return body.size(); }

    class writer {
    public:
        using const_buffers_type = std::vector<boost::asio::const_buffer>;

        template <bool isRequest, class Fields>
        writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}

        void init(boost::beast::error_code& error) { error = {}; }

        // Every piece at once; the serializer writes as much as the socket takes.
        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& error) {
            error = {};
            if (given_) return boost::none;
            given_ = true;
            return std::pair{piece_buffers(body_), false};
        }

    private:
        const value_type& body_;
        bool given_ = false;
    };
};

}  // namespace pexlor::desktop
