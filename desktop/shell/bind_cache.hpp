#pragma once
// The bind list last sent to the overlay, so an unchanged list is neither
// prepared (its pictures decoded) nor sent again.
#include <string>
#include <vector>

#include "overlay/messages/overlay_payloads.hpp"

namespace pexlor::desktop {

struct BindCache {
    std::string key;                          // bind_list_key of the list last sent
    std::vector<overlay::OverlayBind> prepared;  // what was sent with it
};

}  // namespace pexlor::desktop
