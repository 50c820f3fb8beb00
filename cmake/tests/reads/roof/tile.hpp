/*
 * Holds one inline constant, so several sources can include it without duplicate definitions.
 */
#pragma once

inline constexpr int tile = 2;
