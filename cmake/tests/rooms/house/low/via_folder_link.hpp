#pragma once
#include "house/low/loft_link/roof.hpp"
