#pragma once
// A PNG opened up to its image data, then read row by row or whole: a
// picture that is only scaled down never has to be held at full size.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "core/picture/picture_readers.hpp"

namespace pexlor::core::picture {

class PngRows {
public:
    // Reads the header, sets 8-bit grey, grey + alpha, RGB or RGBA output and
    // checks the limits; nothing of the image is decoded yet.
    static std::expected<PngRows, std::string> open(std::span<const std::uint8_t> bytes, const DecodeLimits& limits);

    PngRows(PngRows&&) noexcept;
    PngRows& operator=(PngRows&&) noexcept;
    ~PngRows();

    std::uint32_t width() const;
    std::uint32_t height() const;
    int channels() const;
    // Adam7 rows are only complete after the last pass: such a picture is read whole.
    bool interlaced() const;

    // The next row, top to bottom, into `row` (width × channels samples).
    // Not for interlaced pictures.
    std::expected<void, std::string> read_row(std::span<std::uint8_t> row);
    // The whole picture; only before the first read_row.
    std::expected<DecodedPicture, std::string> read_whole();

private:
    struct State;
    explicit PngRows(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace pexlor::core::picture
