#pragma once
// How long the names and hotkeys that arrive from outside may be: far beyond
// any real use, far below what a hostile page or file could make the store
// hold. Only new input is held to them; a store file keeps loading whatever
// it holds, and a stored text that is not changed is not refused again.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/records.hpp"
#include "core/store/settings.hpp"

namespace pexlor::core {

enum class TextKind { name, hotkey };

// Bytes of UTF-8.
inline constexpr std::size_t kNameBytesMax = 4096;
inline constexpr std::size_t kHotkeyBytesMax = 256;

std::size_t text_bytes_max(TextKind kind);

// "{label} is longer than {bound} bytes" when `text` is over its kind's bound.
std::optional<std::string> over_long_text(std::string_view label, std::string_view text, TextKind kind);

// The same cause as a message of its own: capital first letter, final period.
std::string as_sentence(std::string cause);

// `name`, and a bind's `hotkey`; only those that differ from `stored`'s (the
// record of the same id, null for a new one) are looked at.
std::optional<std::string> over_long_profile_text(const Profile& changed, const Profile* stored);
std::optional<std::string> over_long_bind_text(const Bind& changed, const Bind* stored);

// The hotkeys of the settings, the audio section's included, and the custom
// curves' names; only those that differ from `stored` are looked at.
std::optional<std::string> over_long_settings_text(const Settings& changed, const Settings& stored);
std::optional<std::string> over_long_audio_text(const AudioSettings& changed, const AudioSettings& stored);

}  // namespace pexlor::core
