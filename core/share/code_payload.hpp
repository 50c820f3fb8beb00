#pragma once
// The JSON record inside a share code.
//
// Reading: all five payload keys are required, a frame's `delay` is not (0);
// unknown keys are skipped; a repeated key, a value of another kind (numbers
// as exact unsigned 32-bit integers) or anything but whitespace after the
// record fails; the array form in key order is accepted, and a frame in that
// form may stop after its pixels.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/reader.hpp"

namespace pexlor::core {

struct CodeFrame {
    std::string pixels;  // a PNG file in URL-safe Base64 without padding
    std::uint32_t delay = 0;  // milliseconds; 0 for a still crosshair

    friend bool operator==(const CodeFrame&, const CodeFrame&) = default;
};

struct CodePayload {
    std::uint32_t v = 0;
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<CodeFrame> frames;

    friend bool operator==(const CodePayload&, const CodePayload&) = default;
};

json::Result<CodePayload> read_code_payload(std::string_view text);

// Compact JSON, keys in field order.
std::string write_code_payload(const CodePayload& payload);

}  // namespace pexlor::core
