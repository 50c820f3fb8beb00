#pragma once
// A text kept as the immutable pieces it was built from. A state answer or
// frame of tens of megabytes goes out piece by piece, never copied into one
// fresh buffer: such a buffer costs a copy and a page fault per 4 KiB.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pexlor::desktop {

class TextPieces {
public:
    using Piece = std::shared_ptr<const std::string>;
    // Some of a shared text, which `owner` keeps alive.
    struct Span {
        std::shared_ptr<const void> owner;
        std::string_view text;
    };

    TextPieces() = default;
    explicit TextPieces(std::string whole) { append(std::move(whole)); }

    void append(std::string text);
    // Shared, not copied; the piece must not change while it is held.
    void append(Piece piece);
    void append(Span span);
    // Every span of `other`, shared.
    void append(const TextPieces& other);

    const std::vector<Span>& spans() const { return spans_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // One string; only for small texts and for readers that need one.
    std::string joined() const;

private:
    std::vector<Span> spans_;
    std::size_t size_ = 0;
};

}  // namespace pexlor::desktop
