#pragma once
// A stored bind turned into what the overlay shows: kind and colour decided,
// an image bind's file read and decoded.
#include <expected>
#include <string>

#include "core/store/records.hpp"
#include "core/store/store_ports.hpp"
#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::overlay {

std::expected<OverlayBind, std::string> prepare_bind(const core::Bind& bind,
                                                     const core::StorePorts& ports = core::system_store_ports());

}  // namespace pexlor::overlay
