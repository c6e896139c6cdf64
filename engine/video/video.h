// Vemtrax video: AVI files and animated GIF files played into images by wall-clock time.
// This is the one header of engine/video that games include.
#pragma once

#include "engine/core/dxstring.h"

namespace vemtrax {

// Opens an animation (a GIF when the file starts with "GIF", else an AVI) into a new image and
// returns the image's handle, 0 when the file cannot be played. With deleteOnClose the file is
// deleted when the animation is closed.
int OpenAnimation(const DXString& path, bool deleteOnClose);
// Uploads the frame due (one update behind the clock) into the image. False when a pass has just
// ended (playback starts again from frame 0) or no animation has this image.
bool UpdateAnimation(int image);
// The frame due to be shown; 0 when no animation has this image.
int AnimationFrame(int image);
// Ends the animation and frees its image (use this rather than FreeImage).
void CloseAnimation(int image);
void CloseAllAnimations();

// Registers the video steps with the engine's lifecycle (RegisterEngineModules calls it).
void RegisterVideoModule();

}  // namespace vemtrax
