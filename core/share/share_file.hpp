#pragma once
// The JSON object of a crosshair file (.pexlor).
//
// Reading: every key but `animation` is required (`animation` missing or
// null: none); unknown keys are skipped; a repeated key, a value of another
// kind or anything but whitespace after the object fails with the JSON
// reader's text; the array form in key order is accepted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/reader.hpp"
#include "core/store/records.hpp"

namespace pexlor::core {

struct ShareFile {
    std::uint32_t pexlor = 0;  // format version
    std::string type;          // "crosshair"
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string pixels;  // standard Base64 of width * height * 4 RGBA bytes
    std::optional<Animation> animation;

    friend bool operator==(const ShareFile&, const ShareFile&) = default;
};

json::Result<ShareFile> read_share_file(std::string_view text);

// Pretty JSON, keys in field order, `animation` left out when there is none.
std::string write_share_file(const ShareFile& file);

}  // namespace pexlor::core
