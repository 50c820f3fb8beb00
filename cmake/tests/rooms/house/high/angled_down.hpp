#pragma once
#include <house/low/low.hpp>
