#include "loft/roof.hpp"
