#pragma once
#include "loft/roof.hpp"
