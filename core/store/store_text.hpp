#pragma once
// The store text: StoreData as pretty JSON, and the strict reader of it
// (records in object or array form, first failure ends the read).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/store/store_data.hpp"

namespace pexlor::core {

// The pretty text. Fails only when the text would not read back: a text
// field that is not valid UTF-8. A float field that is not finite is
// written as its default (0.0 for binds) instead of a null that would not
// read back, and its path ("binds[2].scale") added to `substituted`.
json::Result<std::string> write_store_json(const StoreData& data, std::vector<std::string>* substituted = nullptr);

// `on_read`, when given, is told now and then how many bytes of `text` lie
// behind the reader, which never looks at them again but for an error text.
json::Result<StoreData> read_store_json(std::string_view text, std::function<void(std::size_t read)> on_read = {});

// The value at the reader's position as an optional Animation: null gives
// none, an object or an array an Animation.
json::Result<std::optional<Animation>> read_animation(json::Reader& reader);

}  // namespace pexlor::core
