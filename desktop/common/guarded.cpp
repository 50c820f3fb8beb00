#include "desktop/common/guarded.hpp"

#include <exception>

#include "system/log/logging.hpp"

namespace pexlor::desktop {

void fatal_broken_lock(std::string_view name) {
    log::logger("pexlor_desktop::shell")->critical("the {} lock was left broken by a failed holder", name);
    std::terminate();
}

}  // namespace pexlor::desktop
