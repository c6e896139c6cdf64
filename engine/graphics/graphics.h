// Vemtrax graphics: mode and device, render state, images, 2D drawing and text.
// This is the one header of engine/graphics that games include.
#pragma once

#include "engine/core/core.h"
