/*
 * Includes a header whose path comes from a macro, not a literal.
 */
#pragma once
#define ROOF "loft/roof.hpp"
#include ROOF
