/*
 * Adds the result of board to the header constant tile, giving 1 + 2 = 3.
 */
#include <tile.hpp>

#include "floor/plank/board.hpp"

int nail() { return board() + tile; }
