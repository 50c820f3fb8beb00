/*
 * Ties each record member to its key and to the way it is read and written. One codec table per
 * record yields the key list, and the key list goes into the shape, so writer, reader and shape
 * follow a single table. Row order is format order and must match the structs in records.hpp,
 * since the array form is read by position.
 */
#pragma once
// The rows of the store's records (AnimationFrame, Profile, Bind), shared by
// their text and value forms, and the shapes their readers check.
#include "core/store/field_codec.hpp"
#include "core/store/records.hpp"

namespace pexlor::core::settings_codec {

// A required row makes a missing key an error; a plain field may be absent.
inline constexpr std::array frame_codecs{
    required_field<&AnimationFrame::pixels>("pixels"),
    field<&AnimationFrame::delay>("delay"),
};
inline constexpr auto frame_keys = keys_of(frame_codecs);
inline constexpr json::RecordShape frame_shape{"struct AnimationFrame", json::ArrayForm::counted, frame_keys};

inline constexpr json::FieldKey animation_fields[] = {{"frames", true}};
inline constexpr json::RecordShape animation_shape{"struct Animation", json::ArrayForm::counted, animation_fields};

// The animation row is left out of the output when there is none, rather than written as null.
inline constexpr std::array profile_codecs{
    required_field<&Profile::id>("id"),
    required_field<&Profile::name>("name"),
    required_field<&Profile::width>("width"),
    required_field<&Profile::height>("height"),
    required_field<&Profile::pixels>("pixels"),
    omitted_when_empty<&Profile::animation>("animation"),
    field<&Profile::favorite>("favorite"),
    field<&Profile::createdAt>("createdAt"),
    field<&Profile::updatedAt>("updatedAt"),
};
inline constexpr auto profile_keys = keys_of(profile_codecs);
inline constexpr json::RecordShape profile_shape{"struct Profile", json::ArrayForm::counted, profile_keys};

// A new Bind member needs a row here at its place in the struct; inserting one earlier shifts the
// array form's later positions.
inline constexpr std::array bind_codecs{
    required_field<&Bind::id>("id"),
    required_field<&Bind::name>("name"),
    required_field<&Bind::kind>("kind"),
    required_field<&Bind::hotkey>("hotkey"),
    field<&Bind::favorite>("favorite"),
    field<&Bind::createdAt>("createdAt"),
    field<&Bind::updatedAt>("updatedAt"),
    field<&Bind::text>("text"),
    omitted_when_empty<&Bind::color>("color"),
    field<&Bind::textSize>("textSize"),
    omitted_when_empty<&Bind::asset>("asset"),
    field<&Bind::width>("width"),
    field<&Bind::height>("height"),
    field<&Bind::animated>("animated"),
    field<&Bind::scale>("scale"),
    field<&Bind::volume>("volume"),
    field<&Bind::durationMs>("durationMs"),
};
inline constexpr auto bind_keys = keys_of(bind_codecs);
inline constexpr json::RecordShape bind_shape{"struct Bind", json::ArrayForm::counted, bind_keys};

}  // namespace pexlor::core::settings_codec
