// Render targets: where drawing goes, the back buffer or a render image.
#pragma once

namespace vemtrax {

// SCREEN_IMAGE or FRONT_IMAGE make the back buffer the target; other handles change nothing.
void SetRenderImage(int handle);

// True while a render image is the target (the device scene is then the image's).
bool IsRenderTargetActive();
// The render image being drawn into, or SCREEN_IMAGE for the screen.
int CurrentRenderImage();

}  // namespace vemtrax
