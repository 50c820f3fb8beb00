#pragma once
#include <vector>  // indices in [0, size)
#include "loft/roof.hpp"
