#pragma once
#include "cellar/floor.hpp"
