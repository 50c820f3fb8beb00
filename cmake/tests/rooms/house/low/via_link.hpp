#pragma once
#include "house/low/roof_link.hpp"
