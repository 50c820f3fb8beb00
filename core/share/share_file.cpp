#include "core/share/share_file.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/store_text.hpp"

namespace pexlor::core {

using json::assign;
using json::FieldKey;
using json::Reader;
using json::RecordShape;
using json::Result;

namespace {

constexpr FieldKey share_file_fields[] = {{"pexlor", true}, {"type", true},   {"name", true},     {"width", true},
                                          {"height", true}, {"pixels", true}, {"animation"}};
constexpr RecordShape share_file_shape{"struct ShareFile", json::ArrayForm::counted, share_file_fields};

std::size_t estimated_size(const ShareFile& file) {
    std::size_t bytes = 128 + file.name.size() + file.pixels.size();
    if (file.animation)
        for (const AnimationFrame& frame : file.animation->frames) bytes += frame.pixels.size() + 64;
    return bytes;
}

}  // namespace

Result<ShareFile> read_share_file(std::string_view text) {
    Reader reader(text);
    ShareFile file;
    auto ok = json::read_record(reader, share_file_shape, [&](std::size_t field) -> Result<void> {
        switch (field) {
            case 0: return assign(file.pexlor, reader.read_u32());
            case 1: return assign(file.type, reader.read_string());
            case 2: return assign(file.name, reader.read_string());
            case 3: return assign(file.width, reader.read_u32());
            case 4: return assign(file.height, reader.read_u32());
            case 5: return assign(file.pixels, reader.read_string());
            default: return assign(file.animation, read_animation(reader));
        }
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
    return file;
}

std::string write_share_file(const ShareFile& file) {
    json::Writer writer;
    writer.reserve(estimated_size(file));
    writer.begin_object();
    writer.key("pexlor");
    writer.unsigned_value(file.pexlor);
    writer.key("type");
    writer.string_value(file.type);
    writer.key("name");
    writer.string_value(file.name);
    writer.key("width");
    writer.unsigned_value(file.width);
    writer.key("height");
    writer.unsigned_value(file.height);
    writer.key("pixels");
    writer.string_value(file.pixels);
    if (file.animation) write_animation_field(writer, file.animation);
    writer.end_object();
    return writer.take_text();
}

}  // namespace pexlor::core
