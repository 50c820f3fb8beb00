#pragma once
// The exact writer of the store text and of compact JSON.
//
// Pretty layout: two spaces per level; each member or element on a line of
// its own; "key": value with one space; "{}" and "[]" for empty containers;
// no line break after the last closing bracket. Compact: no whitespace.
// Strings are written as UTF-8 with only these escapes: \" \\ \b \t \n \f \r
// and \u00xx (lower-case hex) for the other bytes below 0x20. Floats take the
// form of float_text.hpp.
//
//     Writer writer;
//     writer.begin_object();
//     writer.key("width");  writer.unsigned_value(1);
//     writer.key("binds");  writer.begin_array(); writer.end_array();
//     writer.end_object();
//     std::string text = writer.take_text();   // {\n  "width": 1,\n  "binds": []\n}
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pexlor::core::json {

enum class Layout { pretty, compact };

class Writer {
public:
    explicit Writer(Layout layout = Layout::pretty);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the next member of the open object; a value call follows.
    void key(std::string_view key);

    void null_value();
    void bool_value(bool value);
    void string_value(std::string_view value);
    void unsigned_value(std::uint64_t value);
    void signed_value(std::int64_t value);
    // A finite float in the float form; NaN and infinities as null.
    void float_value(double value);
    // A record's float field: a value that is not finite is written as
    // `substitute` instead (a null would not read back into the field), and
    // the member's path is added to substituted_paths().
    void float_field(double value, double substitute);
    // Any JSON value: objects in their (ascending) key order, unsigned and
    // signed integers as integers, floats in the float form.
    void json_value(const nlohmann::json& value);

    // Paths such as "settings.cursor.size" or "binds[2].scale" of the float
    // fields written with their substitute, in writing order.
    const std::vector<std::string>& substituted_paths() const { return substituted_; }

    // Room for a text of about this many bytes, so a large one is built
    // without copies.
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

    const std::string& text() const { return out_; }
    std::string take_text() { return std::move(out_); }

private:
    struct Level {
        bool object;
        bool empty = true;
        // The current member's key as written (objects): offset and length
        // in the output, so that keys are never copied.
        std::size_t key_at = 0;
        std::size_t key_size = 0;
        std::size_t index = 0;    // current element (arrays)
    };
    void before_value();
    void newline_and_indent(std::size_t depth);
    void open(bool object, char bracket);
    void close(char bracket);
    std::string current_path() const;

    Layout layout_;
    std::string out_;
    std::vector<Level> levels_;
    std::vector<std::string> substituted_;
};

// Appends `value` as a JSON string (quotes and escapes above).
void append_string(std::string& out, std::string_view value);

// A JSON value as text in the given layout.
std::string to_text(const nlohmann::json& value, Layout layout = Layout::compact);

}  // namespace pexlor::core::json
