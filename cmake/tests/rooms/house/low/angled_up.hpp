#pragma once
#include <house/high/high.hpp>
