#pragma once
// Server-Sent Events as the page's event channel: one frame per event, and a
// comment when the stream opens and every 15 s after. A closed window is seen
// by the stream's read ending, not by a failed write; the comment only shows a
// quiet stream is alive (the page's EventSource reconnects by itself when the
// stream ends, and asks for nothing sooner).
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pexlor::desktop {

// "event: <name>\ndata: <compact JSON>\n\n". A name with a line break cannot be
// framed and gives an empty text (nothing is sent).
std::string event_frame(std::string_view name, const nlohmann::json& payload);

// The same with the data already encoded as one line of compact JSON; a text
// with a line break gives an empty text.
std::string event_frame_text(std::string_view name, std::string_view json_text);

// The keep-alive comment line.
inline constexpr std::string_view kKeepAliveFrame = ": keep-alive\n\n";

}  // namespace pexlor::desktop
