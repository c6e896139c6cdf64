// Vemtrax graphics: mode and device, render state, images, 2D drawing, text, render targets and
// capture, pixel access, overlap tests.
// This is the one header of engine/graphics that games include.
#pragma once

#include "engine/core/core.h"
#include "engine/graphics/collision.h"
#include "engine/graphics/device.h"
#include "engine/graphics/drawing.h"
#include "engine/graphics/gif_decoder.h"
#include "engine/graphics/images.h"
#include "engine/graphics/pixels.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_target.h"
#include "engine/graphics/text.h"
