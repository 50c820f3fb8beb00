/*
 * Turns the payload of a share code into JSON text and back. One table of field codecs per struct
 * drives both directions, and the key lists are derived from the tables, so a field has a single
 * row to keep right. The payload's frames row goes through the two overloads for a frame list,
 * which use the frame table.
 */
#include "core/share/code_payload.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/field_codec.hpp"

namespace pexlor::core {

using settings_codec::required;
using settings_codec::text_field;

namespace {

constexpr std::array frame_codecs{
    required(text_field<&CodeFrame::pixels>("pixels")),
    text_field<&CodeFrame::delay>("delay"),
};
constexpr auto frame_keys = settings_codec::keys_of(frame_codecs);
constexpr json::RecordShape frame_shape{"struct CodeFrame", json::ArrayForm::counted, frame_keys};

}  // namespace

// The frame list's own kind, where the payload's row finds it.
static json::Result<void> read_into(json::Reader& reader, std::vector<CodeFrame>& frames) {
    return json::read_array_items(reader, frames, [&](CodeFrame& frame) {
        return settings_codec::read_fields(reader, frame_codecs, frame_shape, frame);
    });
}

// Static in the named namespace, like read_into: argument-dependent lookup through CodeFrame
// searches this namespace but not an unnamed one inside it.
static void write_into(json::Writer& writer, const std::vector<CodeFrame>& frames) {
    writer.begin_array();
    for (const CodeFrame& frame : frames) settings_codec::write_fields(writer, frame_codecs, frame, CodeFrame{});
    writer.end_array();
}

namespace {

constexpr std::array payload_codecs{
    required(text_field<&CodePayload::v>("v")),
    required(text_field<&CodePayload::name>("name")),
    required(text_field<&CodePayload::width>("width")),
    required(text_field<&CodePayload::height>("height")),
    required(text_field<&CodePayload::frames>("frames")),
};
constexpr auto payload_keys = settings_codec::keys_of(payload_codecs);
constexpr json::RecordShape payload_shape{"struct CodePayload", json::ArrayForm::counted, payload_keys};

}  // namespace

json::Result<CodePayload> read_code_payload(std::string_view text) {
    return settings_codec::read_record_text(text, payload_codecs, payload_shape);
}

std::string write_code_payload(const CodePayload& payload) {
    json::Writer writer(json::Layout::compact);
    std::size_t frame_bytes = 0;
    // Allows 32 bytes a frame beyond its pixel text. Two frames of 1000 bytes under a 5-byte name
    // reserve 128 + 5 + 2 * 1032 = 2197.
    for (const CodeFrame& frame : payload.frames) frame_bytes += frame.pixels.size() + 32;
    writer.reserve(128 + payload.name.size() + frame_bytes);
    settings_codec::write_fields(writer, payload_codecs, payload, CodePayload{});
    return writer.take_text();
}

}  // namespace pexlor::core
