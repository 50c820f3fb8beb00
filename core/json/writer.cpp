/*
 * Builds JSON text in one string while a stack of levels tracks each open container. Value calls
 * go through before_value, which places the comma and line break for array elements; for object
 * members key has done that already, so each value in an object needs a key call first. Begin and
 * end calls must pair up, since key and close work on the innermost open level. The levels also
 * record where the current key or element is, from which float_field names a substituted value's
 * path.
 */
#include "core/json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "core/json/float_text.hpp"

namespace pexlor::core::json {

namespace {

// Built at compile time and indexed by byte value. Bytes from 0x80 up stay false, so UTF-8
// sequences are copied unchanged.
constexpr auto needs_escape = [] {
    std::array<bool, 256> table{};
    for (int i = 0; i < 0x20; ++i) table[static_cast<std::size_t>(i)] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

}  // namespace

void append_string(std::string& out, std::string_view value) {
    out.push_back('"');
    // Start of the plain bytes not yet copied; they are appended in one piece when an escape or
    // the end is reached.
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (!needs_escape[byte]) continue;
        out.append(value.substr(run_start, i - run_start));
        run_start = i + 1;
        switch (byte) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default: {
                constexpr char hex[] = "0123456789abcdef";
                const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
                out.append(escape, sizeof escape);
            }
        }
    }
    out.append(value.substr(run_start));
    out.push_back('"');
}

Writer::Writer(Layout layout) : layout_(layout) {}

void Writer::newline_and_indent(std::size_t depth) {
    out_.push_back('\n');
    out_.append(depth * 2, ' ');
}

void Writer::before_value() {
    // Object members got their separator with the key.
    if (levels_.empty() || levels_.back().object) return;
    Level& level = levels_.back();
    if (!level.empty) {
        out_.push_back(',');
        // The first element keeps index 0, so only later ones advance it.
        ++level.index;
    }
    level.empty = false;
    if (layout_ == Layout::pretty) newline_and_indent(levels_.size());
}

void Writer::key(std::string_view key) {
    Level& level = levels_.back();
    if (!level.empty) out_.push_back(',');
    level.empty = false;
    if (layout_ == Layout::pretty) newline_and_indent(levels_.size());
    // Skips the opening quote. In compact text {"width" key_at is 2 and the output size after the
    // key 8, so key_size is 8 - 1 - 2 = 5.
    level.key_at = out_.size() + 1;
    append_string(out_, key);
    level.key_size = out_.size() - 1 - level.key_at;
    out_.append(layout_ == Layout::pretty ? ": " : ":");
}

void Writer::open(bool object, char bracket) {
    before_value();
    out_.push_back(bracket);
    levels_.push_back(Level{object});
}

void Writer::close(char bracket) {
    // Read before pop_back drops the level; the indent then uses the parent's depth, lining the
    // bracket up with the line that opened it.
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty && layout_ == Layout::pretty) newline_and_indent(levels_.size());
    out_.push_back(bracket);
}

void Writer::begin_object() { open(true, '{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open(false, '['); }
void Writer::end_array() { close(']'); }

void Writer::null_value() {
    before_value();
    out_.append("null");
}

void Writer::bool_value(bool value) {
    before_value();
    out_.append(value ? "true" : "false");
}

void Writer::string_value(std::string_view value) {
    before_value();
    append_string(out_, value);
}

void Writer::unsigned_value(std::uint64_t value) {
    before_value();
    // The longest uint64_t has 20 digits, so to_chars cannot run out of room; it writes no
    // terminator, hence the append up to its end pointer.
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void Writer::signed_value(std::int64_t value) {
    before_value();
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void Writer::float_value(double value) {
    if (!std::isfinite(value)) {
        // null_value calls before_value itself; calling it here too would write a second separator
        // in an array.
        null_value();
        return;
    }
    before_value();
    append_float(out_, value);
}

std::string Writer::current_path() const {
    std::string path;
    for (const Level& level : levels_) {
        if (level.empty) break;
        if (level.object) {
            if (!path.empty()) path.push_back('.');
            // Reads the key back from the output in its escaped form, so out_ must still hold the
            // text.
            path.append(out_, level.key_at, level.key_size);
        } else {
            // Appended piece by piece: g++ 12 reads `"[" + std::to_string(...)` as an
            // overlapping copy (-Wrestrict).
            path.push_back('[');
            path.append(std::to_string(level.index));
            path.push_back(']');
        }
    }
    return path;
}

void Writer::float_field(double value, double substitute) {
    if (std::isfinite(value)) {
        float_value(value);
        return;
    }
    // Must precede current_path: it moves the index on to this element, so an array's third
    // element is reported as [2].
    before_value();
    substituted_.push_back(current_path());
    append_float(out_, std::isfinite(substitute) ? substitute : 0.0);
}

void Writer::json_value(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::object:
            begin_object();
            for (const auto& [member_key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
                key(member_key);
                json_value(member);
            }
            end_object();
            return;
        case Type::array:
            begin_array();
            for (const auto& element : value) json_value(element);
            end_array();
            return;
        case Type::string: string_value(value.get_ref<const std::string&>()); return;
        case Type::boolean: bool_value(value.get<bool>()); return;
        case Type::number_unsigned: unsigned_value(value.get<std::uint64_t>()); return;
        case Type::number_integer: signed_value(value.get<std::int64_t>()); return;
        case Type::number_float: float_value(value.get<double>()); return;
        // Covers null as well as the binary and discarded kinds, which JSON text cannot express.
        default: null_value(); return;
    }
}

std::string to_text(const nlohmann::json& value, Layout layout) {
    Writer writer(layout);
    writer.json_value(value);
    return writer.take_text();
}

}  // namespace pexlor::core::json
