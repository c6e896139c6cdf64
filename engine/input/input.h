// Vemtrax input: keyboard queries, typed characters, mouse and joysticks.
// This is the one header of engine/input that games include.
#pragma once

#include "engine/core/core.h"
