/*
 * Checks how one named argument is taken out of the JSON object a page sends and turned into a
 * typed value. Each test parses literal JSON text, passes it to read_argument with a key and a
 * kind, and looks at either the value or the error text. Values of differing C++ types are brought
 * back to JSON by as_json, so one table can cover many kinds. The tests share no state, and the
 * rows of a table do not depend on one another.
 */
#include "desktop/commands/argument_reader.hpp"

#include <gtest/gtest.h>

#include "core/json/reader.hpp"

namespace pexlor::desktop {
namespace argument_reader_test {
namespace {

// Bad JSON in a table row marks the test as failed but does not stop it. The row then goes on with
// a JSON null in place of the text.
nlohmann::json parse(std::string_view text) {
    auto value = core::json::parse_value(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : nlohmann::json();
}

// Arguments as the page sends them, read under the key "v"; `read` is the
// value read (as JSON), or empty when the argument is refused.
struct KindCase {
    // A null pointer in `read` means the argument must be refused, while the text "null" means it
    // is accepted and holds no value. The two must not be swapped: for optional_integer a missing
    // key expects "null", for boolean it expects a null pointer.
    ArgumentKind kind;
    const char* arguments;
    const char* read;
};

// Visits whichever alternative the variant holds. Records are reduced to their id, which is enough
// to tell which one was read.
nlohmann::json as_json(const ArgumentValue& value) {
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            // An empty optional becomes JSON null, which is what lets the optional_integer rows
            // expect "null".
            if constexpr (std::is_same_v<T, std::optional<std::int32_t>>)
                return v ? nlohmann::json(*v) : nlohmann::json();
            else if constexpr (std::is_same_v<T, core::Profile>)
                return v.id;
            else if constexpr (std::is_same_v<T, core::Bind>)
                return v.id;
            else
                return nlohmann::json(v);
        },
        value);
}

TEST(ArgumentReader, KindsAreStrict) {
    using K = ArgumentKind;
    // The integer rows sit on both edges of 32 bits: 2147483647 is read and 2147483648 is refused,
    // not wrapped or clamped. A number written as 3.0 or 3e0 is refused too, although its value is
    // whole.
    const KindCase cases[] = {
        {K::boolean, R"({"v": true})", "true"},
        {K::boolean, R"({"v": false})", "false"},
        {K::boolean, R"({"v": "true"})", nullptr},
        {K::boolean, R"({"v": 1})", nullptr},
        {K::boolean, R"({"v": null})", nullptr},
        {K::boolean, R"({})", nullptr},
        {K::text, R"({"v": ""})", R"("")"},
        {K::text, R"({"v": " a "})", R"(" a ")"},
        {K::text, R"({"v": 5})", nullptr},
        {K::text, R"({"v": null})", nullptr},
        {K::integer, R"({"v": -3})", "-3"},
        {K::integer, R"({"v": 2147483647})", "2147483647"},
        {K::integer, R"({"v": -2147483648})", "-2147483648"},
        {K::integer, R"({"v": 2147483648})", nullptr},
        {K::integer, R"({"v": -2147483649})", nullptr},
        {K::integer, R"({"v": 3.0})", nullptr},
        {K::integer, R"({"v": 3e0})", nullptr},
        {K::integer, R"({"v": "3"})", nullptr},
        {K::integer, R"({"v": null})", nullptr},
        {K::integer_list, R"({"v": []})", "[]"},
        {K::integer_list, R"({"v": [1, -2, 0]})", "[1,-2,0]"},
        {K::integer_list, R"({"v": [1, 2147483648]})", nullptr},
        {K::integer_list, R"({"v": [1, 2.5]})", nullptr},
        {K::integer_list, R"({"v": 1})", nullptr},
        {K::integer_list, R"({"v": null})", nullptr},
        {K::optional_integer, R"({})", "null"},
        {K::optional_integer, R"({"v": null})", "null"},
        {K::optional_integer, R"({"v": 5})", "5"},
        {K::optional_integer, R"({"v": "5"})", nullptr},
        {K::optional_integer, R"({"v": 5.0})", nullptr},
        {K::any, R"({"v": null})", "null"},
        {K::any, R"({"v": [1, {"a": 2.5}]})", R"([1,{"a":2.5}])"},
        {K::any, R"({})", nullptr},
        // Arguments that are not an object: every key is missing.
        {K::any, R"(null)", nullptr},
        {K::any, R"([true])", nullptr},
        {K::optional_integer, R"("v")", "null"},
        {K::boolean, R"({"V": true})", nullptr},
    };
    for (const auto& c : cases) {
        const auto read = read_argument(parse(c.arguments), "v", c.kind);
        if (c.read == nullptr) {
            EXPECT_FALSE(read) << argument_kind_name(c.kind) << " " << c.arguments;
            // The error may be asked for only when the read failed, so an unexpected success is
            // reported above and skipped here.
            if (!read) {
                EXPECT_FALSE(read.error().empty());
            }
        } else {
            ASSERT_TRUE(read) << argument_kind_name(c.kind) << " " << c.arguments << ": " << read.error();
            // Comparing the dumped text is stricter than comparing JSON values, where 3 equals
            // 3.0. The expected text is parsed and dumped as well, so its spacing does not matter.
            EXPECT_EQ(as_json(*read).dump(), parse(c.read).dump()) << c.arguments;
        }
    }
}

TEST(ArgumentReader, CausesSayWhatWasFound) {
    struct Case { ArgumentKind kind; const char* arguments; const char* cause; };
    // A wrong JSON type and a number out of range have different wordings: 3.0 is an invalid type,
    // 2147483648 an invalid value. List elements are counted from 0, so the bad second entry is
    // named element 1.
    const Case cases[] = {
        {ArgumentKind::boolean, R"({})", "missing"},
        {ArgumentKind::boolean, R"({"v": "true"})", R"(invalid type: string "true", expected a boolean)"},
        {ArgumentKind::integer, R"({"v": 3.0})", "invalid type: floating point `3.0`, expected i32"},
        {ArgumentKind::integer, R"({"v": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
        {ArgumentKind::integer_list, R"({"v": [0, 2147483648]})",
         "element 1: invalid value: integer `2147483648`, expected i32"},
    };
    for (const auto& c : cases) {
        const auto read = read_argument(parse(c.arguments), "v", c.kind);
        ASSERT_FALSE(read) << c.arguments;
        EXPECT_EQ(read.error(), c.cause);
    }
}

TEST(ArgumentReader, RecordsByTheirKey) {
    // The kind is the same for both records, and the key decides the result: "profile" gives a
    // core::Profile and "bind" a core::Bind. std::get throws if the other one came back.
    const auto profile = read_argument(
        parse(R"({"profile": {"id": "p1", "name": "A", "width": 1, "height": 1, "pixels": "AAAAAA==",
                              "createdAt": 1, "updatedAt": 1}})"),
        "profile", ArgumentKind::record);
    ASSERT_TRUE(profile) << profile.error();
    EXPECT_EQ(std::get<core::Profile>(*profile).id, "p1");

    const auto bind = read_argument(parse(R"({"bind": {"id": "b1", "name": "B", "kind": "text", "hotkey": "F5",
                                                       "createdAt": 1, "updatedAt": 1}})"),
                                    "bind", ArgumentKind::record);
    ASSERT_TRUE(bind) << bind.error();
    EXPECT_EQ(std::get<core::Bind>(*bind).id, "b1");

    for (const char* refused : {R"({"bind": null})", R"({"bind": "b1"})", R"({"bind": {"id": 5}})"})
        EXPECT_FALSE(read_argument(parse(refused), "bind", ArgumentKind::record)) << refused;
}

}  // namespace
}  // namespace argument_reader_test
}  // namespace pexlor::desktop
