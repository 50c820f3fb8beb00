#pragma once
// `Settings` in the store text, at the reader's or writer's position (the
// store reader and writer call these for the value of `settings`).
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/settings.hpp"

namespace pexlor::core {

// The value must be an object. Keys are matched exactly; `console` reads as
// `status` and `hotkeyConsole` as `hotkeyStatus`, and a field given twice
// under either name fails naming the primary key. Undeclared members of the
// settings object and of `status` and `cursor` go into their `extra`;
// missing keys take their defaults. Nothing is clamped.
json::Result<Settings> read_settings(json::Reader& reader);

// The 54 keys in field order (sections as nested objects), then `extra` in
// key order; none as null; only primary names. A non-finite float is written
// as its default and reported in writer.substituted_paths().
void write_settings(json::Writer& writer, const Settings& settings);

}  // namespace pexlor::core
