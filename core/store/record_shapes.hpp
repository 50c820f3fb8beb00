/*
 * Describes each store record as a key table and a shape that pairs it with the texts for error
 * messages. The tables are plain data with no link to the struct members, so a change in
 * records.hpp has to be repeated here by hand, in the same order.
 */
#pragma once
// The field keys and expecting texts of the store records, shared by their
// text and value readers.
#include "core/json/record_reader.hpp"

namespace pexlor::core::record_shapes {

using json::FieldKey;
using json::RecordShape;

// The flag marks a required key; rows without it are optional.
inline constexpr FieldKey frame_fields[] = {{"pixels", true}, {"delay"}};
inline constexpr RecordShape frame_shape{"struct AnimationFrame", "struct AnimationFrame with 2 elements",
                                         frame_fields};

inline constexpr FieldKey animation_fields[] = {{"frames", true}};
inline constexpr RecordShape animation_shape{"struct Animation", "struct Animation with 1 element", animation_fields};

// The element count in the shape's text is typed by hand: these nine rows must agree with "9
// elements" below.
inline constexpr FieldKey profile_fields[] = {{"id", true},     {"name", true},   {"width", true},
                                              {"height", true}, {"pixels", true}, {"animation"},
                                              {"favorite"},     {"createdAt"},    {"updatedAt"}};
inline constexpr RecordShape profile_shape{"struct Profile", "struct Profile with 9 elements", profile_fields};

// Seventeen rows, matching the bind shape's text; only the first four are required.
inline constexpr FieldKey bind_fields[] = {{"id", true}, {"name", true}, {"kind", true}, {"hotkey", true},
                                           {"favorite"},   {"createdAt"},  {"updatedAt"},  {"text"},
                                           {"color"},      {"textSize"},   {"asset"},      {"width"},
                                           {"height"},     {"animated"},   {"scale"},      {"volume"},
                                           {"durationMs"}};
inline constexpr RecordShape bind_shape{"struct Bind", "struct Bind with 17 elements", bind_fields};

}  // namespace pexlor::core::record_shapes
