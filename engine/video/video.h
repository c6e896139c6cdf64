/// \file
/// Vemtrax video: AVI files and animated GIF files played into images by wall-clock time.
/// This is the one header of engine/video that games include.
#pragma once

/// \defgroup video Video
/// AVI files and animated GIF files played into images by wall-clock time
/// (engine/video/video.h).
///
/// An animation is named by the handle of the image it plays into: draw that image as any other
/// (DrawImage), after UpdateAnimation each frame. Animations need the device (SetGraphicMode) and
/// are closed with it.

#include "engine/core/dxstring.h"
#include "engine/video/gif_decoder.h"

namespace vemtrax {

/// \addtogroup video
/// @{

/// Opens an animation (a GIF when the file starts with "GIF", else an AVI, whose first video
/// stream plays and whose sound is ignored) into a new image and returns the image's handle, 0
/// when the file cannot be played or there is no device. An AVI's picture is stretched to 256 ×
/// 256 pixels, a GIF keeps its own size. With deleteOnClose the file is deleted when the animation
/// is closed.
int OpenAnimation(const DXString& path, bool deleteOnClose);
/// Uploads the frame due (one update behind the clock) into the image. Frames last the AVI's own
/// frame time, or a GIF frame's delay (a frame without one shows frame 0; 200 ms until the first
/// delay is read). False when a pass has just ended (playback starts again from frame 0) or no
/// animation has this image.
bool UpdateAnimation(int image);
/// The frame due to be shown, from 0; 0 when no animation has this image.
int AnimationFrame(int image);
/// Ends the animation and frees its image (use this rather than FreeImage); an image without an
/// animation is left alone.
void CloseAnimation(int image);
/// Ends every animation and frees their images (the device shutdown does it too).
void CloseAllAnimations();

/// Registers the video steps with the engine's lifecycle (RegisterEngineModules calls it).
void RegisterVideoModule();

/// @}

}  // namespace vemtrax
