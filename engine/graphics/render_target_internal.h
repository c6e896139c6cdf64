// Render targets inside the engine: drawing into a render image from other operations, and the
// screenshot names (engine-internal).
#pragma once

#include <functional>

#include "engine/core/dxstring.h"
#include "engine/graphics/render_target.h"

namespace vemtrax {

// Runs `draw` with drawing going into render image h, and puts the target back as it was
// afterwards: the image's scene bracket when the screen is the target; nothing extra when h is
// already current; a switch there and back when another render image is.
void DrawIntoRenderImage(int handle, const std::function<void()>& draw);

// The name the screenshot operations would write to now.
DXString NextScreenshotName(const DXString& path);

}  // namespace vemtrax
