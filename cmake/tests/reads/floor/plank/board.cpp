/*
 * Defines board as the constant 1, the value nail adds to.
 */
#include "floor/plank/board.hpp"

int board() { return 1; }
