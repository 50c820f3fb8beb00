/*
 * Sets up logging from the environment before taking a logger, writes one starting line and
 * returns 0.
 */
#include "desktop/app/run.hpp"

#include "desktop/app/about.hpp"
#include "overlay/log/logging.hpp"

namespace pexlor::desktop {

int run_program() {
    log::init_logging_from_environment();
    const auto main_log = log::logger("pexlor_desktop::main");
    main_log->info("{} {} starting", kProgramName, kProgramVersion);
    return 0;
}

}  // namespace pexlor::desktop
