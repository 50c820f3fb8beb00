/*
 * Declares board so that other sources can call it without its definition.
 */
#pragma once

int board();
