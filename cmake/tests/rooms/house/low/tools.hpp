#pragma once
#include "tools/probe.hpp"
