#pragma once
// Texts read from Core Audio endpoints. Each call must run on a thread with
// COM initialised.
#include <optional>
#include <string>

#include <mmdeviceapi.h>

namespace pexlor::desktop::audio {

// The endpoint's id, strictly from UTF-16; none when the call fails, the id
// is empty or not valid UTF-16.
std::optional<std::string> device_id_string(IMMDevice* endpoint);

// The property as text: at most 512 UTF-16 units, cut at the first zero,
// unpaired surrogates as U+FFFD; none when it cannot be read or is empty.
std::optional<std::string> device_property_string(IMMDevice* device, const PROPERTYKEY& key);

// The default render endpoint's id for the console role, through an
// enumerator of its own.
std::optional<std::string> default_render_device_id();

}  // namespace pexlor::desktop::audio
