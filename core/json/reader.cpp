/*
 * Reads JSON text in one forward pass, with the caller asking for each value by the type it
 * expects. A typed read starts in value_start, which also takes the colon that next_key left due,
 * so members and array elements are read the same way. Containers are opened with a begin call,
 * stepped through with next_element or next_key until false, and closed with the matching end
 * call; two parallel stacks remember their state. Values of unknown shape go through walk_value,
 * which reports to a sink that either drops or builds them. Errors come back as text with a
 * position, and the reader does not recover from them.
 */
#include "core/json/reader.hpp"

#include "core/common/utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "core/json/error_text.hpp"

namespace pexlor::core::json {

namespace {

constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_list = "EOF while parsing a list";
constexpr std::string_view eof_object = "EOF while parsing an object";
constexpr std::string_view eof_string = "EOF while parsing a string";
constexpr std::string_view expected_value = "expected value";
constexpr std::string_view expected_ident = "expected ident";
constexpr std::string_view invalid_number = "invalid number";
constexpr std::string_view trailing_characters = "trailing characters";
constexpr std::string_view trailing_comma = "trailing comma";

constexpr bool is_whitespace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes inside a string that need more than copying: the quote, the
// backslash, control characters and the start of a multi-byte sequence.
constexpr auto special_string_bytes = [] {
    // Indexed by the byte as unsigned char. 0x7f is not marked, so a raw DEL counts as plain text.
    std::array<bool, 256> table{};
    for (int i = 0; i < 0x20; ++i) table[static_cast<std::size_t>(i)] = true;
    table['"'] = true;
    table['\\'] = true;
    for (int i = 0x80; i < 0x100; ++i) table[static_cast<std::size_t>(i)] = true;
    return table;
}();

// The offset of the first byte of special_string_bytes at or after `pos`,
// or the end: eight bytes at a time, since the pixel texts of a store run
// to tens of megabytes of plain Base64.
std::size_t skip_plain_string_bytes(std::string_view text, std::size_t pos) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    // Only the high bit of each byte in the result has meaning. XOR with a repeated character
    // turns the bytes equal to it into zero, which is how one test serves both the quote and the
    // backslash.
    const auto has_zero_byte = [](std::uint64_t word) { return (word - ones) & ~word; };
    while (pos + 8 <= text.size()) {
        std::uint64_t word;
        // memcpy allows any alignment of pos. Byte order does not matter, since the word is only
        // asked whether it holds a special byte, not where.
        std::memcpy(&word, text.data() + pos, sizeof word);
        // A high bit per byte that is below 0x20, a quote, a backslash or
        // at least 0x80 (bits above a true one may be set by borrows).
        const std::uint64_t special = ((word - ones * 0x20) & ~word) | has_zero_byte(word ^ (ones * '"')) |
                                      has_zero_byte(word ^ (ones * '\\')) | word;
        // The block is left unskipped and the byte loop below finds the exact place, in at most
        // eight steps. The same loop handles a tail shorter than eight bytes.
        if (special & high) break;
        pos += 8;
    }
    while (pos < text.size() && !special_string_bytes[static_cast<unsigned char>(text[pos])]) ++pos;
    return pos;
}

// Returns -1 for anything that is not a hex digit, so callers must test before using the value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}


// Length of the well-formed UTF-8 sequence at text[pos] (a lead byte of at
// least 0x80), or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length;
    // The range of the second byte depends on the lead byte. Raising low for 0xE0 and 0xF0 refuses
    // overlong forms, and lowering high for 0xF4 refuses values above U+10FFFF. Leads 0xC0 and
    // 0xC1 could only start overlong forms, so they fall through to 0.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed too; this also keeps the byte reads
    // below in range.
    if (pos + length > text.size()) return 0;
    if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
    return length;
}

// Decimal exponent of the leading digit of a valid JSON number literal, to
// tell an overflow from an underflow; saturates far outside the double range.
long long decimal_magnitude(std::string_view literal) {
    std::size_t i = literal.front() == '-' ? 1 : 0;
    // The minimum marks that no non-zero digit has been seen yet.
    long long leading = std::numeric_limits<long long>::min();
    long long integer_digits = 0;
    for (; i < literal.size() && is_digit(literal[i]); ++i) {
        if (leading == std::numeric_limits<long long>::min() && literal[i] != '0') leading = integer_digits;
        ++integer_digits;
    }
    long long magnitude;
    if (leading != std::numeric_limits<long long>::min()) {
        // For 123.4e5 there are three integer digits and the first is non-zero, giving 3 - 0 - 1 =
        // 2; the exponent then makes it 7.
        magnitude = integer_digits - leading - 1;
    } else {
        // With only zeros before the point, each zero after it lowers the result: 0.00012 starts
        // at -1 and passes three zeros, giving -4.
        magnitude = -1;
        if (i < literal.size() && literal[i] == '.') {
            ++i;
            for (; i < literal.size() && literal[i] == '0'; ++i) --magnitude;
        }
    }
    while (i < literal.size() && literal[i] != 'e' && literal[i] != 'E') ++i;
    if (i < literal.size()) {
        ++i;
        bool negative = false;
        if (literal[i] == '+' || literal[i] == '-') negative = literal[i++] == '-';
        long long exponent = 0;
        // Capped at every digit, so a very long exponent cannot overflow the sum.
        for (; i < literal.size(); ++i) exponent = std::min(exponent * 10 + (literal[i] - '0'), 1'000'000'000LL);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude;
}

}  // namespace

Reader::Reader(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

// Here index is the number of bytes already passed, so the column is that of the last byte before
// it, counted from 1 in bytes and not in characters. Right after a newline the column is 0. The
// text is scanned from its start each time, which is acceptable because it happens only for an
// error.
std::string Reader::error_at(std::size_t index, std::string_view message) const {
    const std::string_view before = text_.substr(0, index);
    const auto line_start = before.rfind('\n');
    const std::size_t column = line_start == std::string_view::npos ? index : index - line_start - 1;
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    return fmt::format("{} at line {} column {}", message, line, column);
}

std::string Reader::error_here(std::string_view message) const { return error_at(pos_, message); }

// Points at the next, still unread byte, where error_here points at the last one read. With pos_
// at 3 in "[1 x" the column is 4. At the end of the text the position is held to its length.
std::string Reader::peek_error(std::string_view message) const {
    return error_at(std::min(text_.size(), pos_ + 1), message);
}

// Returns the next byte without consuming it, or -1 at the end. The byte goes through unsigned
// char so that 0xFF cannot be mistaken for the end.
int Reader::skip_whitespace() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (!is_whitespace(c)) return static_cast<unsigned char>(c);
        ++pos_;
    }
    return -1;
}

// Gives the first byte of the next value and leaves it unread. The flag is cleared as the colon is
// taken, so a second call before the value is read, as invalid_type_error makes, finds the same
// byte and asks for no second colon.
Result<char> Reader::value_start() {
    if (colon_due_) {
        colon_due_ = false;
        const int c = skip_whitespace();
        if (c < 0) return std::unexpected(peek_error(eof_object));
        if (c != ':') return std::unexpected(peek_error("expected `:`"));
        ++pos_;
    }
    const int c = skip_whitespace();
    if (c < 0) return std::unexpected(peek_error(eof_value));
    return static_cast<char>(c);
}

// The caller has consumed the first letter and passes the others. What follows the word is not
// looked at: in "nullx" the x is left for the next call to refuse.
Result<void> Reader::read_literal(std::string_view rest) {
    for (const char expected : rest) {
        if (pos_ >= text_.size()) return std::unexpected(error_here(eof_value));
        if (text_[pos_++] != expected) return std::unexpected(error_here(expected_ident));
    }
    return {};
}

// Reads a number whose first byte is next, by the grammar of RFC 8259.
// Without `convert` its value is not computed, so a huge exponent in a
// skipped value is no error.
Result<Reader::Number> Reader::read_number(bool convert) {
    const std::size_t start = pos_;
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= text_.size()) return std::unexpected(error_here(eof_value));
    if (!is_digit(text_[pos_])) {
        ++pos_;
        return std::unexpected(error_here(invalid_number));
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    // A leading zero must stand alone in the integer part: 0 and 0.5 pass, 012 does not.
    if (text_[pos_] == '0') {
        ++pos_;
        if (pos_ < text_.size() && is_digit(text_[pos_])) return std::unexpected(peek_error(invalid_number));
    } else {
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
            // Tests before multiplying, as the product would wrap. With 1844674407370955161 so
            // far, a next digit 5 just fits the 64-bit maximum, while a 6 sets overflow. The scan
            // goes on, as the literal is still valid.
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
            magnitude = magnitude * 10 + digit;
            ++pos_;
        }
    }
    // An integer too large for 64 bits is read as a floating value rather than refused.
    bool is_float = overflow;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        is_float = true;
        ++pos_;
        if (pos_ >= text_.size() || !is_digit(text_[pos_])) {
            if (pos_ >= text_.size()) return std::unexpected(error_here(eof_value));
            return std::unexpected(peek_error(invalid_number));
        }
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        is_float = true;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ >= text_.size()) return std::unexpected(error_here(eof_value));
        if (!is_digit(text_[pos_])) {
            ++pos_;
            return std::unexpected(error_here(invalid_number));
        }
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }

    Number number;
    // The grammar has been checked in full by now; number still holds its defaults and must not be
    // used as a value.
    if (!convert) return number;
    if (!is_float) {
        if (!negative) {
            number.kind = Number::Kind::unsigned_integer;
            number.unsigned_value = magnitude;
            return number;
        }
        // The negative range reaches one further than the positive: 2^63 itself is allowed, but
        // cannot be made by negating a signed value, so it is given directly. Zero is left out so
        // that -0 becomes the floating value -0.0 and keeps its sign. Anything below -2^63 becomes
        // floating as well.
        constexpr auto min_magnitude = std::uint64_t{1} << 63;
        if (magnitude != 0 && magnitude <= min_magnitude) {
            number.kind = Number::Kind::negative_integer;
            number.signed_value = magnitude == min_magnitude ? std::numeric_limits<std::int64_t>::min()
                                                             : -static_cast<std::int64_t>(magnitude);
            return number;
        }
    }
    const std::string_view literal = text_.substr(start, pos_ - start);
    number.kind = Number::Kind::floating;
    const auto result = std::from_chars(literal.data(), literal.data() + literal.size(), number.float_value);
    if (result.ec == std::errc::result_out_of_range) {
        // std::from_chars reports too large and too small alike and leaves the value unset. The
        // magnitude separates them: 1e400 gives 400 and is an error, 1e-400 gives -400 and becomes
        // zero with the sign of the literal.
        if (decimal_magnitude(literal) >= 0) return std::unexpected(error_here("number out of range"));
        number.float_value = negative ? -0.0 : 0.0;
    } else if (result.ec != std::errc{} || result.ptr != literal.data() + literal.size()) {
        return std::unexpected(error_here(invalid_number));
    }
    return number;
}

// Expects pos_ on the opening quote and leaves it after the closing one. Without escapes the
// result is a view into the text itself and nothing is copied; otherwise it is a view of the
// buffer, which the next escaped string read into that buffer overwrites. Keys and values use
// separate buffers, so reading a string value does not disturb its key.
Result<std::string_view> Reader::read_string_view(std::string& buffer) {
    ++pos_;  // opening quote
    const std::size_t start = pos_;
    bool copied = false;
    std::size_t run_start = start;
    while (true) {
        pos_ = skip_plain_string_bytes(text_, pos_);
        if (pos_ >= text_.size()) return std::unexpected(error_here(eof_string));
        const char c = text_[pos_];
        if (c == '"') {
            if (!copied) {
                ++pos_;
                return text_.substr(start, pos_ - 1 - start);
            }
            buffer.append(text_.substr(run_start, pos_ - run_start));
            ++pos_;
            return std::string_view(buffer);
        }
        // A valid sequence stays part of the current run and is copied with it later, if copying
        // is needed at all.
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = utf8_sequence_length(text_, pos_);
            if (length == 0) {
                ++pos_;
                return std::unexpected(error_here("invalid unicode code point"));
            }
            pos_ += length;
            continue;
        }
        if (c != '\\') {
            ++pos_;
            return std::unexpected(error_here("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        // The first escape ends the chance of a plain view. The buffer is emptied here and not on
        // entry, since it may hold an older string that a plain one never touches.
        if (!copied) {
            buffer.clear();
            copied = true;
        }
        // Takes over everything since the last escape in one go; run_start is then moved behind
        // the current escape at the end of the loop.
        buffer.append(text_.substr(run_start, pos_ - run_start));
        ++pos_;
        if (pos_ >= text_.size()) return std::unexpected(error_here(eof_string));
        const char escape = text_[pos_++];
        switch (escape) {
            case '"': buffer.push_back('"'); break;
            case '\\': buffer.push_back('\\'); break;
            case '/': buffer.push_back('/'); break;
            case 'b': buffer.push_back('\b'); break;
            case 'f': buffer.push_back('\f'); break;
            case 'n': buffer.push_back('\n'); break;
            case 'r': buffer.push_back('\r'); break;
            case 't': buffer.push_back('\t'); break;
            case 'u': {
                const auto read_hex4 = [&]() -> Result<char32_t> {
                    char32_t value = 0;
                    for (int i = 0; i < 4; ++i) {
                        if (pos_ >= text_.size()) return std::unexpected(error_here(eof_string));
                        const int digit = hex_value(text_[pos_++]);
                        if (digit < 0) return std::unexpected(error_here("invalid escape"));
                        value = value * 16 + static_cast<char32_t>(digit);
                    }
                    return value;
                };
                auto unit = read_hex4();
                if (!unit) return std::unexpected(unit.error());
                char32_t scalar = *unit;
                // A trailing surrogate is valid only straight after a leading one, where it is
                // read below.
                if (scalar >= 0xDC00 && scalar <= 0xDFFF)
                    return std::unexpected(error_here("lone trailing surrogate in hex escape"));
                if (scalar >= 0xD800 && scalar <= 0xDBFF) {
                    if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
                        if (pos_ >= text_.size()) return std::unexpected(error_here(eof_string));
                        return std::unexpected(error_here("lone leading surrogate in hex escape"));
                    }
                    pos_ += 2;
                    auto low = read_hex4();
                    if (!low) return std::unexpected(low.error());
                    if (*low < 0xDC00 || *low > 0xDFFF)
                        return std::unexpected(error_here("lone leading surrogate in hex escape"));
                    // Ten bits come from each half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
                    // = 0x1F600.
                    scalar = 0x10000 + ((scalar - 0xD800) << 10) + (*low - 0xDC00);
                }
                append_utf8(buffer, scalar);
                break;
            }
            default: return std::unexpected(error_here("invalid escape"));
        }
        run_start = pos_;
    }
}

// Reads the value that was found so that the message can name it and stand at its end. If that
// value is itself malformed, its own syntax error is returned instead. Arrays and objects are
// named without being entered, so their position is just before the bracket.
std::string Reader::invalid_type_error(std::string_view expected) {
    const auto start = value_start();
    if (!start) return start.error();
    switch (*start) {
        case 'n': {
            ++pos_;
            if (auto ok = read_literal("ull"); !ok) return ok.error();
            return error_here(invalid_type(found_null, expected));
        }
        case 't':
        case 'f': {
            const bool value = *start == 't';
            ++pos_;
            if (auto ok = read_literal(value ? "rue" : "alse"); !ok) return ok.error();
            return error_here(invalid_type(describe_bool(value), expected));
        }
        case '"': {
            auto text = read_string_view(string_buffer_);
            if (!text) return text.error();
            return error_here(invalid_type(describe_string(*text), expected));
        }
        case '[': return error_here(invalid_type(found_sequence, expected));
        case '{': return error_here(invalid_type(found_map, expected));
        default: break;
    }
    // This byte can start no value at all, so it is a syntax error and not a wrong type.
    if (*start != '-' && !is_digit(*start)) return peek_error(expected_value);
    auto number = read_number(true);
    if (!number) return number.error();
    switch (number->kind) {
        case Number::Kind::unsigned_integer:
            return error_here(invalid_type(describe_unsigned(number->unsigned_value), expected));
        case Number::Kind::negative_integer:
            return error_here(invalid_type(describe_signed(number->signed_value), expected));
        case Number::Kind::floating: break;
    }
    return error_here(invalid_type(describe_float(number->float_value), expected));
}

Result<bool> Reader::read_bool() {
    const auto start = value_start();
    if (!start) return std::unexpected(start.error());
    if (*start != 't' && *start != 'f') return std::unexpected(invalid_type_error(expect_bool));
    const bool value = *start == 't';
    ++pos_;
    if (auto ok = read_literal(value ? "rue" : "alse"); !ok) return std::unexpected(ok.error());
    return value;
}

Result<std::string> Reader::read_string() {
    const auto start = value_start();
    if (!start) return std::unexpected(start.error());
    if (*start != '"') return std::unexpected(invalid_type_error(expect_string));
    auto text = read_string_view(string_buffer_);
    if (!text) return std::unexpected(text.error());
    // Copied because the view may point into string_buffer_, which later reads reuse.
    std::string out(*text);
    // Progress is looked at only after a string is read through this method, so the hook runs at
    // most once per string, however long, and not for skipped values. Two calls are at least
    // progress_every_ bytes apart.
    if (progress_ && pos_ >= next_progress_) {
        next_progress_ = pos_ + progress_every_;
        progress_(pos_);
    }
    return out;
}

void Reader::on_progress(std::size_t every, std::function<void(std::size_t read)> hook) {
    progress_every_ = every;
    // Counts from the current position, so a hook set halfway does not fire at once for the text
    // already read.
    next_progress_ = pos_ + every;
    progress_ = std::move(hook);
}

Result<std::optional<std::string>> Reader::read_optional_string() {
    // If there is no null, take_null has consumed the colon but not the value, so read_string can
    // still read it.
    auto null = take_null();
    if (!null) return std::unexpected(null.error());
    if (*null) return std::optional<std::string>();
    auto text = read_string();
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

// True means that null was consumed; false leaves the value in place for another read. A word that
// starts with n but is not null is an error.
Result<bool> Reader::take_null() {
    const auto start = value_start();
    if (!start) return std::unexpected(start.error());
    if (*start != 'n') return false;
    ++pos_;
    if (auto ok = read_literal("ull"); !ok) return std::unexpected(ok.error());
    return true;
}

// Accepts only literals that read_number keeps as integers. For u32, 4294967296 is an invalid
// value because the kind is right but the range is not, while 5.0, 1e3 and -0 are invalid types
// because they count as floating, even though they are whole.
template <class T>
Result<T> Reader::read_integer(std::string_view expected) {
    const auto start = value_start();
    if (!start) return std::unexpected(start.error());
    if (*start != '-' && !is_digit(*start)) return std::unexpected(invalid_type_error(expected));
    auto number = read_number(true);
    if (!number) return std::unexpected(number.error());
    switch (number->kind) {
        case Number::Kind::unsigned_integer:
            if (number->unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return static_cast<T>(number->unsigned_value);
            return std::unexpected(error_here(invalid_value(describe_unsigned(number->unsigned_value), expected)));
        case Number::Kind::negative_integer:
            // Left out for unsigned types, where a negative integer is always refused.
            if constexpr (std::numeric_limits<T>::is_signed) {
                if (number->signed_value >= static_cast<std::int64_t>(std::numeric_limits<T>::min()))
                    return static_cast<T>(number->signed_value);
            }
            return std::unexpected(error_here(invalid_value(describe_signed(number->signed_value), expected)));
        case Number::Kind::floating: break;
    }
    return std::unexpected(error_here(invalid_type(describe_float(number->float_value), expected)));
}

Result<std::uint32_t> Reader::read_u32() { return read_integer<std::uint32_t>(expect_u32); }
Result<std::uint64_t> Reader::read_u64() { return read_integer<std::uint64_t>(expect_u64); }
Result<std::int32_t> Reader::read_i32() { return read_integer<std::int32_t>(expect_i32); }

Result<double> Reader::read_f64() {
    const auto start = value_start();
    if (!start) return std::unexpected(start.error());
    if (*start != '-' && !is_digit(*start)) return std::unexpected(invalid_type_error(expect_f64));
    auto number = read_number(true);
    if (!number) return std::unexpected(number.error());
    switch (number->kind) {
        // Whole numbers are welcome here, but above 2^53 they may round to the nearest double.
        case Number::Kind::unsigned_integer: return static_cast<double>(number->unsigned_value);
        case Number::Kind::negative_integer: return static_cast<double>(number->signed_value);
        case Number::Kind::floating: break;
    }
    return number->float_value;
}

std::string Reader::depth_error() const { return peek_error("recursion limit exceeded"); }

// Checks the depth before consuming the bracket, so the error points at it. Only first_ is pushed
// here; the caller must push is_object_ at once, because the end calls pop both stacks and they
// must stay equally long.
Result<void> Reader::open_container() {
    if (first_.size() >= max_depth_) return std::unexpected(depth_error());
    ++pos_;
    first_.push_back(1);
    return {};
}

Result<void> Reader::begin_array(std::string_view expected) {
    const auto start = value_start();
    if (!start) return std::unexpected(start.error());
    if (*start != '[') return std::unexpected(invalid_type_error(expected));
    if (auto ok = open_container(); !ok) return ok;
    is_object_.push_back(0);
    return {};
}

Result<void> Reader::begin_object(std::string_view expected) {
    const auto start = value_start();
    if (!start) return std::unexpected(start.error());
    if (*start != '{') return std::unexpected(invalid_type_error(expected));
    if (auto ok = open_container(); !ok) return ok;
    is_object_.push_back(1);
    return {};
}

// The result tells which form was opened, and the caller must continue with the calls for that
// form: next_key and end_object, or next_element and end_array.
Result<ValueKind> Reader::begin_record(std::string_view expected, bool array_form) {
    const auto start = value_start();
    if (!start) return std::unexpected(start.error());
    if (*start == '{' || (array_form && *start == '[')) {
        if (auto ok = open_container(); !ok) return std::unexpected(ok.error());
        is_object_.push_back(*start == '{');
        return *start == '{' ? ValueKind::object : ValueKind::array;
    }
    return std::unexpected(invalid_type_error(expected));
}

// True leaves pos_ on the first byte of an element, which the caller must then read or skip. False
// leaves the closing bracket for end_array. The top of first_ is 1 until one element has been
// announced, and decides whether a comma is required.
Result<bool> Reader::next_element() {
    int c = skip_whitespace();
    if (c == ']') return false;
    if (c == ',' && !first_.back()) {
        ++pos_;
        c = skip_whitespace();
    } else if (c >= 0) {
        if (!first_.back()) return std::unexpected(peek_error("expected `,` or `]`"));
        // A comma straight after the opening bracket also comes this way; it is refused when the
        // caller tries to read it as a value.
        first_.back() = 0;
    } else {
        return std::unexpected(peek_error(eof_list));
    }
    // Only reachable after a comma, since a bracket without one has already returned false.
    if (c == ']') return std::unexpected(peek_error(trailing_comma));
    if (c < 0) return std::unexpected(peek_error(eof_value));
    return true;
}

// May be called without waiting for next_element to return false, for example after a fixed number
// of elements. Further elements are then trailing characters, and a comma with only the bracket
// behind it is a trailing comma.
Result<void> Reader::end_array() {
    const int c = skip_whitespace();
    if (c == ']') {
        ++pos_;
        first_.pop_back();
        is_object_.pop_back();
        return {};
    }
    if (c == ',') {
        ++pos_;
        if (skip_whitespace() == ']') return std::unexpected(peek_error(trailing_comma));
        return std::unexpected(peek_error(trailing_characters));
    }
    if (c < 0) return std::unexpected(peek_error(eof_list));
    return std::unexpected(peek_error(trailing_characters));
}

// Returns false at the closing brace, which stays for end_object. On true the caller may read the
// value or simply ask for the next key, in which case it is skipped. The key should be used before
// more keys are read, as it may lie in key_buffer_.
Result<bool> Reader::next_key(std::string_view& key) {
    if (colon_due_) {
        // The previous member's value was never read: skip it.
        if (auto ok = skip_value(); !ok) return std::unexpected(ok.error());
    }
    int c = skip_whitespace();
    if (c == '}') return false;
    if (c == ',' && !first_.back()) {
        ++pos_;
        c = skip_whitespace();
    } else if (c >= 0) {
        if (!first_.back()) return std::unexpected(peek_error("expected `,` or `}`"));
        first_.back() = 0;
    } else {
        return std::unexpected(peek_error(eof_object));
    }
    if (c == '"') {
        auto text = read_string_view(key_buffer_);
        if (!text) return std::unexpected(text.error());
        key = *text;
        // Tells the next value_start to take the colon first, and the next call of this method
        // that the value is still unread.
        colon_due_ = true;
        return true;
    }
    if (c == '}') return std::unexpected(peek_error(trailing_comma));
    if (c < 0) return std::unexpected(peek_error(eof_value));
    return std::unexpected(peek_error("key must be a string"));
}

// Unlike next_key this does not skip an unread value, so it belongs after next_key has returned
// false.
Result<void> Reader::end_object() {
    const int c = skip_whitespace();
    if (c == '}') {
        ++pos_;
        first_.pop_back();
        is_object_.pop_back();
        return {};
    }
    if (c == ',') return std::unexpected(peek_error(trailing_comma));
    if (c < 0) return std::unexpected(peek_error(eof_object));
    return std::unexpected(peek_error(trailing_characters));
}

// For an error about the container as a whole. It first steps over the closing bracket, or in an
// array over a comma and the space after it, so the position lies behind them. The stacks are not
// popped, so reading cannot go on afterwards.
std::string Reader::container_error(std::string_view message) {
    const int c = skip_whitespace();
    if (!is_object_.empty()) {
        if (c == (is_object_.back() ? '}' : ']')) {
            ++pos_;
        } else if (c == ',' && !is_object_.back()) {
            ++pos_;
            skip_whitespace();
        }
    }
    return error_here(message);
}

// Reads one whole value iteratively, reporting it to the sink: scalars,
// open(object), key(text) before each member's value, close().
template <class Sink>
Result<void> Reader::walk_value(Sink& sink) {
    // For {"a":[1]} the sink sees open(true), key(a), open(false), element(), number, close(),
    // close(). A container is reported before its contents, and element() or key() comes before
    // the value it announces.
    auto start = value_start();
    if (!start) return std::unexpected(start.error());
    // Kept on the heap instead of recursing, so deep nesting does not use up the call stack. It
    // holds only the containers opened by this walk; those the caller is in stay in first_.
    std::vector<char> open;  // per open container: is it an object
    char c = *start;
    while (true) {
        bool entered = false;
        switch (c) {
            case 'n':
                ++pos_;
                if (auto ok = read_literal("ull"); !ok) return ok;
                sink.null();
                break;
            case 't':
            case 'f':
                ++pos_;
                if (auto ok = read_literal(c == 't' ? "rue" : "alse"); !ok) return ok;
                sink.boolean(c == 't');
                break;
            case '"': {
                auto text = read_string_view(string_buffer_);
                if (!text) return std::unexpected(text.error());
                sink.string(*text);
                break;
            }
            case '[':
            case '{':
                // Both stacks count, so a value read deep inside a record gets only the depth that
                // is left. A sink that is not limited, such as the skipping one, has no depth
                // check.
                if (Sink::limited && first_.size() + open.size() >= max_depth_)
                    return std::unexpected(depth_error());
                ++pos_;
                open.push_back(c == '{');
                sink.open(c == '{');
                entered = true;
                break;
            default: {
                if (c != '-' && !is_digit(c)) return std::unexpected(peek_error(expected_value));
                // The same flag asks for conversion: a sink that drops values needs only the
                // grammar checked.
                auto number = read_number(Sink::limited);
                if (!number) return std::unexpected(number.error());
                sink.number(*number);
            }
        }
        // Find the start of the next value, closing finished containers.
        bool first = entered;
        // One finished value may close several containers in a row, as the last bracket pair in
        // [[1]] does, so this repeats until another value starts or nothing is open.
        while (true) {
            if (open.empty()) return {};
            const bool object = open.back();
            int next = skip_whitespace();
            if (next == (object ? '}' : ']')) {
                ++pos_;
                open.pop_back();
                sink.close();
                // The container just closed was itself a value of its parent, so the parent now
                // needs a comma before anything more.
                first = false;
                continue;
            }
            if (!first) {
                if (next != ',') {
                    if (next < 0) return std::unexpected(peek_error(object ? eof_object : eof_list));
                    return std::unexpected(peek_error(object ? "expected `,` or `}`" : "expected `,` or `]`"));
                }
                ++pos_;
                next = skip_whitespace();
                if (next == (object ? '}' : ']')) return std::unexpected(peek_error(trailing_comma));
            }
            if (next < 0) return std::unexpected(peek_error(object ? eof_object : eof_list));
            if (object) {
                if (next != '"') return std::unexpected(peek_error("key must be a string"));
                auto key = read_string_view(key_buffer_);
                if (!key) return std::unexpected(key.error());
                sink.key(*key);
                // The colon is taken here directly; colon_due_ serves only callers that go through
                // next_key.
                next = skip_whitespace();
                if (next < 0) return std::unexpected(peek_error(eof_object));
                if (next != ':') return std::unexpected(peek_error("expected `:`"));
                ++pos_;
                next = skip_whitespace();
                if (next < 0) return std::unexpected(peek_error(eof_value));
            } else {
                sink.element();
            }
            // The outer loop continues with this byte, still unread, as the start of a value.
            c = static_cast<char>(next);
            break;
        }
    }
}

namespace {

// Drops everything it is told. The walk still checks syntax, escapes and UTF-8, so a skipped value
// must be well formed.
struct SkipSink {
    static constexpr bool limited = false;
    void null() {}
    void boolean(bool) {}
    void string(std::string_view) {}
    void number(const auto&) {}
    void open(bool) {}
    void key(std::string_view) {}
    void element() {}
    void close() {}
};

// Builds the value in place. Each pointer on the path stays valid because
// only the innermost container ever grows.
struct BuildSink {
    static constexpr bool limited = true;
    nlohmann::json root;
    // Where the next value goes. It points into this object at first, so the sink must not be
    // moved or copied during a walk.
    nlohmann::json* slot = &root;
    std::vector<nlohmann::json*> path;

    // Nothing to do: root starts as null, and key() and element() both set the new slot to null
    // first.
    void null() {}
    void boolean(bool value) { *slot = value; }
    void string(std::string_view value) { *slot = std::string(value); }
    void number(const auto& number) {
        using Kind = typename std::remove_cvref_t<decltype(number)>::Kind;
        switch (number.kind) {
            case Kind::unsigned_integer: *slot = number.unsigned_value; break;
            case Kind::negative_integer: *slot = number.signed_value; break;
            case Kind::floating: *slot = number.float_value; break;
        }
    }
    void open(bool object) {
        *slot = object ? nlohmann::json::object() : nlohmann::json::array();
        // The slot now holds the container itself; it is kept here because key() and element()
        // will point slot at the children.
        path.push_back(slot);
    }
    void key(std::string_view key) {
        // Creates the member or finds the one already there, so with a repeated key the last value
        // wins.
        auto& member = (*path.back())[std::string(key)];
        member = nullptr;  // a repeated key starts afresh
        slot = &member;
    }
    void element() {
        // Growing the array may move its earlier elements, but they are finished and no pointer to
        // them is kept.
        path.back()->push_back(nullptr);
        slot = &path.back()->back();
    }
    // The slot is left pointing at the last child; the next key() or element() sets it again
    // before it is used.
    void close() { path.pop_back(); }
};

}  // namespace

// Takes a due colon like any other read, which is what lets next_key use it for a member whose
// value was ignored.
Result<void> Reader::skip_value() {
    SkipSink sink;
    return walk_value(sink);
}

Result<nlohmann::json> Reader::read_value() {
    BuildSink sink;
    if (auto ok = walk_value(sink); !ok) return std::unexpected(ok.error());
    // root is a member and not a local variable, so without the move the whole tree would be
    // copied.
    return std::move(sink.root);
}

// Call after the outermost value: only whitespace may be left, and a second value is an error.
Result<void> Reader::finish() {
    if (skip_whitespace() >= 0) return std::unexpected(peek_error(trailing_characters));
    return {};
}

// Reads a text that is exactly one value. The depth limit counts from the outermost container, and
// a value followed by more text is refused although it was built.
Result<nlohmann::json> parse_value(std::string_view text, std::size_t max_depth) {
    Reader reader(text, max_depth);
    auto value = reader.read_value();
    if (!value) return value;
    if (auto ok = reader.finish(); !ok) return std::unexpected(ok.error());
    return value;
}

}  // namespace pexlor::core::json
