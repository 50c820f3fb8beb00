#pragma once
// The `audio` section in the store text.
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/audio_settings.hpp"

namespace pexlor::core {

// Reads the `audio` object at the reader's position: declared keys by kind
// (null never accepted), a declared key twice fails, undeclared keys into
// `extra`, missing keys take the defaults.
json::Result<AudioSettings> read_audio_settings(json::Reader& reader);

// Writes the section object at the writer's position: the 26 keys in
// declaration order, each saved curve as name, preamp, gains and its extra,
// then the section's extra.
void write_audio_settings(json::Writer& writer, const AudioSettings& audio);

}  // namespace pexlor::core
