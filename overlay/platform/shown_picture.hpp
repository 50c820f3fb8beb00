#pragma once
// What a window shows, remembered by what its picture was made of: a pass
// that would make the same picture leaves the window alone, and a hidden
// window is hidden once. The dirty flags say when to look; this says
// whether there is anything to do.
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "overlay/platform/overlay_ports.hpp"
#include "system/log/repeated_failure.hpp"

namespace pexlor::overlay {

template <class Makings>
class ShownPicture {
public:
    bool shows(const Makings& makings) const { return makings_ && *makings_ == makings; }

    // Remembers the makings of a presented picture; a failed present is
    // forgotten, so the next pass tries again. True when it failed otherwise
    // than the one before it: a retry that fails the same way is not worth
    // another message.
    bool presented(const std::expected<void, std::string>& result, Makings makings) {
        hidden_ = false;
        if (result)
            makings_ = std::move(makings);
        else
            makings_.reset();
        return failure_.record(result);
    }

    // The last present failed: the window is due again.
    bool failed() const { return failure_.failing(); }

    // `makings`, when given, are what led to hiding (a refused picture): the
    // same again is not worked out anew.
    void hide(LayeredWindowPort& window, std::optional<Makings> makings = std::nullopt) {
        if (!hidden_) window.hide();
        hidden_ = true;
        makings_ = std::move(makings);
        failure_.clear();
    }

private:
    std::optional<Makings> makings_;
    bool hidden_ = false;
    // A window's last failed present, while it is due: a retry that fails
    // the same way is not worth another message.
    log::RepeatedFailure<> failure_;
};

}  // namespace pexlor::overlay
