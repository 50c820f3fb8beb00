#pragma once
// The audio radar's look (placement, style, colours) made from the audio
// settings where they change, and read by the audio thread without the store
// lock: a frame never waits for a save that holds the store lock while it
// encodes a large library, and no colour is parsed per frame.
#include <memory>
#include <optional>

#include "core/store/settings.hpp"
#include "desktop/common/guarded.hpp"
#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::desktop {

class RadarLook {
public:
    explicit RadarLook(const core::AudioSettings& audio);

    // Called under the store lock where the audio settings change, so a
    // frame that follows the change carries it.
    void remake(const core::AudioSettings& audio);
    // The radar payload around `frame`; none while the radar is off.
    std::optional<overlay::AudioOverlay> around(overlay::AudioFrame frame);

private:
    using Made = std::shared_ptr<const std::optional<overlay::AudioOverlay>>;
    static Made made_from(const core::AudioSettings& audio);

    Guarded<Made> made_;
};

}  // namespace pexlor::desktop
