#pragma once
#include <vector>

#include "house/high/shared.hpp"
#include "house/low/low.hpp"
