#include "core/share/code_payload.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"

namespace pexlor::core {

using json::assign;
using json::FieldKey;
using json::Reader;
using json::RecordShape;
using json::Result;

namespace {

constexpr FieldKey frame_fields[] = {{"pixels", true}, {"delay"}};
constexpr RecordShape frame_shape{"struct CodeFrame", json::ArrayForm::counted, frame_fields};

constexpr FieldKey payload_fields[] = {{"v", true}, {"name", true}, {"width", true}, {"height", true}, {"frames", true}};
constexpr RecordShape payload_shape{"struct CodePayload", json::ArrayForm::counted, payload_fields};

Result<void> read_frame(Reader& reader, CodeFrame& frame) {
    return json::read_record(reader, frame_shape, [&](std::size_t field) -> Result<void> {
        if (field == 0) return assign(frame.pixels, reader.read_string());
        return assign(frame.delay, reader.read_u32());
    });
}

}  // namespace

Result<CodePayload> read_code_payload(std::string_view text) {
    Reader reader(text);
    CodePayload payload;
    auto ok = json::read_record(reader, payload_shape, [&](std::size_t field) -> Result<void> {
        switch (field) {
            case 0: return assign(payload.v, reader.read_u32());
            case 1: return assign(payload.name, reader.read_string());
            case 2: return assign(payload.width, reader.read_u32());
            case 3: return assign(payload.height, reader.read_u32());
            default:
                return json::read_array_items(reader, payload.frames,
                                              [&](CodeFrame& frame) { return read_frame(reader, frame); });
        }
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
    return payload;
}

std::string write_code_payload(const CodePayload& payload) {
    json::Writer writer(json::Layout::compact);
    std::size_t frame_bytes = 0;
    for (const CodeFrame& frame : payload.frames) frame_bytes += frame.pixels.size() + 32;
    writer.reserve(128 + payload.name.size() + frame_bytes);
    writer.begin_object();
    writer.key("v");
    writer.unsigned_value(payload.v);
    writer.key("name");
    writer.string_value(payload.name);
    writer.key("width");
    writer.unsigned_value(payload.width);
    writer.key("height");
    writer.unsigned_value(payload.height);
    writer.key("frames");
    writer.begin_array();
    for (const CodeFrame& frame : payload.frames) {
        writer.begin_object();
        writer.key("pixels");
        writer.string_value(frame.pixels);
        writer.key("delay");
        writer.unsigned_value(frame.delay);
        writer.end_object();
    }
    writer.end_array();
    writer.end_object();
    return writer.take_text();
}

}  // namespace pexlor::core
