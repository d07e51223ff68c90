// The tests work on the protocol's game position, under the short name that
// the engine's own functions use for their position parameter, so that a test
// can drive the protocol in-process and then look at the same record.
#pragma once

#include "position/position.h"

extern Position& pos;
