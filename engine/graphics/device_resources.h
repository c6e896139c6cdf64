// What a device reset destroys, and how it comes back: the window releases these on minimize and
// the frame update rebuilds them after the reset. Internal to the engine.
#pragma once

namespace vemtrax {

// Minimize release, in order: render-target textures of render images, font objects, camera
// transforms (saved into the cameras). Each step runs only when its table exists.
void ReleaseDeviceResources();

// After a successful reset: scene drivers' reset, render-target textures (re-made and refilled from
// their backups), fonts, camera transforms. Returns 0 when a render-target texture can't be made,
// else 1.
int RebuildDeviceResources();

}  // namespace vemtrax
