/// \file
/// Vemtrax graphics. This is the one header of engine/graphics that games include.
#pragma once

/// \defgroup graphics Graphics
/// Mode and device, render state, images, 2D drawing, text, render targets and capture, pixel
/// access, overlap tests (engine/graphics/graphics.h).
///
/// Positions and sizes are pixels from the top left corner of the screen (or of the render image
/// being drawn into). Colours given as bytes run from 0 to 255; as one number they are
/// 0xAARRGGBB, alpha 255 opaque. A frame: UpdateFrame, ClearScreen, the draws, EndFrame.
/// SetGraphicMode makes the device and the tables; before it the creators answer 0 and the draws
/// do nothing. Image and font handles are 1-based; a handle that names nothing makes a call do
/// nothing and answer 0 (SCREEN_IMAGE and FRONT_IMAGE name the screen where a call says so).

#include "engine/core/core.h"
#include "engine/graphics/collision.h"
#include "engine/graphics/device.h"
#include "engine/graphics/drawing.h"
#include "engine/graphics/images.h"
#include "engine/graphics/pixels.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_target.h"
#include "engine/graphics/text.h"
