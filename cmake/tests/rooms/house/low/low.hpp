#pragma once
#include "house/high/shared.hpp"
