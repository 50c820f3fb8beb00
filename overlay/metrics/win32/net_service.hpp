#pragma once
#include <memory>

#include "overlay/metrics/net_monitor.hpp"

namespace pexlor::overlay::win32 {

// ICMP echo, the system resolver and InternetGetConnectedState.
std::unique_ptr<NetService> make_net_service();

}  // namespace pexlor::overlay::win32
