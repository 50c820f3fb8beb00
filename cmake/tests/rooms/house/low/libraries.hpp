#pragma once
#include <libraries/vendor.hpp>
