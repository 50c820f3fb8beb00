#pragma once
#include "house/low/../high/high.hpp"
