#pragma once
#include <functional>
#include <memory>

namespace pexlor::system {

// Called on a service's thread after every event it queues for its owner, so
// the owner wakes; must be cheap.
using WakeNotify = std::shared_ptr<const std::function<void()>>;

}  // namespace pexlor::system
