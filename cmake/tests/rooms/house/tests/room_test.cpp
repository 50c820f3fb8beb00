#include "house/high/high.hpp"
#include "tools/probe.hpp"
