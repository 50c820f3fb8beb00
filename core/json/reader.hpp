#pragma once
// A strict RFC 8259 pull reader over one JSON text, with the error texts and
// positions of the store text: every error ends with " at line {} column {}"
// (line from 1; column = bytes of that line read so far, so a value that was
// read is named after its last byte and a container that was refused before
// its bracket).
//
// Numbers are classified like this: an integer literal is an unsigned
// integer, or a negative one when it fits 64 bits (else it becomes a float;
// "-0" is the float -0.0); a literal with a fraction or an exponent is a
// float; a float too large fails ("number out of range"); an underflow such
// as 1e-400 reads as +-0.
//
// Arrays and objects opened through this reader (records, lists, read_value)
// may nest at most max_depth levels, the root counted as the first.
// skip_value accepts any depth and never recurses.
//
// Typical use (one record in object form):
//     Reader reader(text);
//     if (auto ok = reader.begin_object("struct Thing"); !ok) return unexpected(ok.error());
//     std::string_view key;
//     while (true) {
//         auto more = reader.next_key(key);          // value of `key` follows
//         if (!more) return unexpected(more.error());
//         if (!*more) break;
//         ... reader.read_u32() / reader.skip_value() ...
//     }
//     reader.end_object();  // then, for the root value, reader.finish()
// record_reader.hpp does this for whole records, with the duplicate, missing
// and length rules.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pexlor::core::json {

inline constexpr std::size_t max_nesting = 127;

enum class ValueKind { null, boolean, number, string, array, object };

template <class T>
using Result = std::expected<T, std::string>;

class Reader {
public:
    explicit Reader(std::string_view text, std::size_t max_depth = max_nesting);

    // Typed values. Each fails with "invalid type: {found}, expected {what}"
    // (what: "a boolean", "a string", "u32", "u64", "i32", "f64") for a value
    // of another kind, and the integer readers with "invalid value: integer
    // `{}`, expected {what}" for an integer out of range.
    Result<bool> read_bool();
    Result<std::string> read_string();
    Result<std::optional<std::string>> read_optional_string();  // null gives none
    Result<std::uint32_t> read_u32();
    Result<std::uint64_t> read_u64();
    Result<std::int32_t> read_i32();
    Result<double> read_f64();  // any number; integers are converted
    // Reads `null` and gives true, or gives false and reads nothing.
    Result<bool> take_null();
    // Any value, as a JSON value (objects keep the last of repeated keys).
    Result<nlohmann::json> read_value();
    // Any valid value, at any depth, without building it.
    Result<void> skip_value();
    // Reads the next value only to name it, and returns
    // "invalid type: {found}, expected {expected}" with its position (or the
    // syntax error met while reading it).
    std::string invalid_type_error(std::string_view expected);

    // Arrays. begin_array fails with an invalid-type error naming `expected`
    // for any other value. next_element gives true when an element follows
    // (the caller then reads it) and false at the closing bracket, which
    // end_array then reads; end_array fails ("trailing characters") when
    // elements remain.
    Result<void> begin_array(std::string_view expected);
    Result<bool> next_element();
    Result<void> end_array();

    // Objects. next_key gives true with the member's key (escapes decoded;
    // valid until the next call of next_key) when a member follows, whose
    // value the caller then reads or skips; false at the closing brace, which
    // end_object reads.
    Result<void> begin_object(std::string_view expected);
    Result<bool> next_key(std::string_view& key);
    Result<void> end_object();

    // A record: an object, or when array_form is true an array too. Any
    // other value fails with an invalid-type error naming `expected`.
    Result<ValueKind> begin_record(std::string_view expected, bool array_form);

    // An error of the innermost open container as a whole (missing field,
    // duplicate field, invalid length). It is positioned where the reader of
    // a record notices it: the container's closing bracket is read first
    // when it is next.
    std::string container_error(std::string_view message);
    // `message` positioned after what has been read.
    std::string error_here(std::string_view message) const;

    // After the root value only whitespace may follow.
    Result<void> finish();

    // Calls `hook` with the bytes read so far each time a string read ends
    // at least `every` bytes past the last call: a reader of a large text
    // can let go of what lies behind it.
    void on_progress(std::size_t every, std::function<void(std::size_t read)> hook);

private:
    struct Number {
        enum class Kind { unsigned_integer, negative_integer, floating } kind;
        std::uint64_t unsigned_value = 0;
        std::int64_t signed_value = 0;
        double float_value = 0.0;
    };

    std::string error_at(std::size_t index, std::string_view message) const;
    std::string peek_error(std::string_view message) const;
    // Skips whitespace and returns the next byte, or -1 at the end.
    int skip_whitespace();
    // Reads the colon after a key when one is due, then skips whitespace;
    // returns the first byte of the value or fails at the end of input.
    Result<char> value_start();
    Result<void> read_literal(std::string_view rest);
    Result<Number> read_number(bool convert);
    // An integer literal that fits T; `expected` names T in the errors.
    template <class T>
    Result<T> read_integer(std::string_view expected);
    template <class Sink>
    Result<void> walk_value(Sink& sink);
    // Reads a string whose opening quote is next. The result views either
    // the text itself (no escapes) or `buffer`.
    Result<std::string_view> read_string_view(std::string& buffer);
    Result<void> open_container();
    std::string depth_error() const;

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t max_depth_;
    bool colon_due_ = false;
    // One entry per container opened through begin_*: true until its first
    // element or member has been announced.
    std::vector<char> first_;
    std::vector<char> is_object_;
    std::string key_buffer_;
    std::string string_buffer_;
    std::function<void(std::size_t)> progress_;
    std::size_t progress_every_ = 0;
    std::size_t next_progress_ = 0;
};

// Parses a whole text (nothing but whitespace after the value) into a JSON
// value, nesting at most max_depth levels. For texts from outside the store.
Result<nlohmann::json> parse_value(std::string_view text, std::size_t max_depth = max_nesting);

}  // namespace pexlor::core::json
