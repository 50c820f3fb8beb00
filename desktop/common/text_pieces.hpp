#pragma once
// A text kept as the immutable pieces it was built from. A state answer or
// frame of tens of megabytes goes out piece by piece, never copied into one
// fresh buffer: such a buffer costs a copy and a page fault per 4 KiB.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pexlor::desktop {

class TextPieces {
public:
    using Piece = std::shared_ptr<const std::string>;

    TextPieces() = default;
    explicit TextPieces(std::string whole) { append(std::move(whole)); }

    void append(std::string text);
    // Shared, not copied; the piece must not change while it is held.
    void append(Piece piece);

    const std::vector<Piece>& pieces() const { return pieces_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // One string; only for small texts and for readers that need one.
    std::string joined() const;

private:
    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
};

}  // namespace pexlor::desktop
