/*
 * Reads and writes the JSON object of a crosshair file. One table of rows ties each key to its
 * member and serves both directions, so they cannot disagree on a key's name or place.
 */
#include "core/share/share_file.hpp"

#include "core/json/writer.hpp"
#include "core/store/field_codec.hpp"

namespace pexlor::core {

namespace {

using settings_codec::required;
using settings_codec::text_field;

// Row order is part of the format: it sets the order of the written keys and the positions in the
// array form, so moving a row changes how such files are read.
constexpr std::array share_file_codecs{
    required(text_field<&ShareFile::pexlor>("pexlor")),
    required(text_field<&ShareFile::type>("type")),
    required(text_field<&ShareFile::name>("name")),
    required(text_field<&ShareFile::width>("width")),
    required(text_field<&ShareFile::height>("height")),
    required(text_field<&ShareFile::pixels>("pixels")),
    settings_codec::omitted_when_empty(text_field<&ShareFile::animation>("animation"),
                                       settings_codec::holds_value<&ShareFile::animation>),
};
constexpr auto share_file_keys = settings_codec::keys_of(share_file_codecs);
constexpr json::RecordShape share_file_shape{"struct ShareFile", json::ArrayForm::counted, share_file_keys};

std::size_t estimated_size(const ShareFile& file) {
    // Used just to reserve room. A name of 5 bytes, 1,000 of pixels and two frames of 1,000 give
    // 128 + 5 + 1,000 + 2 * 1,064 = 3,261.
    std::size_t bytes = 128 + file.name.size() + file.pixels.size();
    if (file.animation)
        for (const AnimationFrame& frame : file.animation->frames) bytes += frame.pixels.size() + 64;
    return bytes;
}

}  // namespace

json::Result<ShareFile> read_share_file(std::string_view text) {
    return settings_codec::read_record_text(text, share_file_codecs, share_file_shape);
}

std::string write_share_file(const ShareFile& file) {
    json::Writer writer;
    writer.reserve(estimated_size(file));
    settings_codec::write_fields(writer, share_file_codecs, file, ShareFile{});
    return writer.take_text();
}

}  // namespace pexlor::core
