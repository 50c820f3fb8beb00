#pragma once
// The locks live below the shell so that the audio thread can share them.
#include "desktop/common/guarded.hpp"
