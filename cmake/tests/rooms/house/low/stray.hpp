#pragma once
#include "house/attic/thing.hpp"
