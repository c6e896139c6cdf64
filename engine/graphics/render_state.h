/// \file
/// Frame rendering and the device-state caches: the scene bracket, clearing, and every render,
/// texture-stage and sampler state the engine sets, kept so that they can be re-sent after a reset.
#pragma once

#include <cstdint>

namespace vemtrax {

/// \addtogroup graphics
/// @{

/// Ends the frame's scene and presents it, then waits as the frame-rate cap asks. Returns the
/// present's result: 0 when shown, a negative Direct3D error (such as a lost device)
/// otherwise; 0 when no scene was open (nothing drawn since the last EndFrame, or no device).
std::int32_t EndFrame();

/// Presents wait for the display's refresh (true) or show each picture at once (false, what
/// windowed modes do by default); applies from the next EndFrame, in every mode after it.
void SetVSync(bool on);
/// True once SetVSync(true) was called and not undone.
bool GetVSync();
/// At most this many frames per second (1 to 1000, more is taken as 1000; 0, the default, or
/// less: no cap): EndFrame sleeps on the engine clock until the frame's slot has come. A frame
/// that ends more than one slot late starts the schedule again instead of hurrying the next ones.
void SetFrameRateCap(int framesPerSecond);
/// The cap in force in frames per second, 0 for none.
int GetFrameRateCap();
/// Clears the render target to the clear colour and the depth buffer to the far plane. Returns
/// the device's result: 0 when done, a negative Direct3D error otherwise (also without a device).
std::int32_t ClearScreen();
/// The colour ClearScreen fills with, 0 to 255 each, opaque; black at the start.
void SetClearColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
/// The clear colour as 0xAARRGGBB.
void SetClearColorARGB(std::uint32_t color);
/// The clear colour as 0xAARRGGBB.
std::uint32_t GetClearColor();

// The state numbers and values are Direct3D 9's (D3DRS_*, D3DTSS_*, D3DSAMP_*). Cached setters
// skip values the cache already holds; forced setters always send. The sampler forms send to
// samplers 0 and 1, which share one cache. Only stages 0 and 1 are managed: other stage numbers,
// and state numbers outside the caches, are ignored. Without a device the caches still change
// and SetGraphicMode sends them to the new device.

/// Sets a render state unless the cache holds the value already.
void SetRenderStateCached(std::uint32_t state, std::uint32_t value);
/// Sets a render state and caches it.
void SetRenderStateForced(std::uint32_t state, std::uint32_t value);
/// Sets a texture-stage state of stage 0 or 1 unless the cache holds the value already.
void SetTextureStageStateCached(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
/// Sets a texture-stage state of stage 0 or 1 and caches it.
void SetTextureStageStateForced(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
/// Sets a sampler state of samplers 0 and 1 unless the cache holds the value already.
void SetSamplerStateCached(std::uint32_t type, std::uint32_t value);
/// Sets a sampler state of samplers 0 and 1 and caches it.
void SetSamplerStateForced(std::uint32_t type, std::uint32_t value);

/// The cached value of a render state (0 for numbers outside the cache).
std::uint32_t GetCachedRenderState(std::uint32_t state);
/// The cached value of a texture-stage state (0 for stages and numbers outside the cache).
std::uint32_t GetCachedTextureStageState(std::uint32_t stage, std::uint32_t type);
/// The cached value of a sampler state (0 for numbers outside the cache).
std::uint32_t GetCachedSamplerState(std::uint32_t type);

/// Depth writes on (non-zero) or off.
void SetZWrite(std::uint8_t on);
/// The blend factors of alpha blending, Direct3D's D3DBLEND numbers (1 zero, 2 one, 5 source
/// alpha, 6 inverse source alpha, ...). The image draws set 5 and 6 again themselves.
void SetBlendMode(std::uint32_t source, std::uint32_t destination);
/// Texture filtering: 0 point; 1 linear; 2 linear with linear mip filtering; others are
/// remembered only.
void SetTextureFilter(int kind);
/// The kind last passed to SetTextureFilter (0 at the start).
int GetTextureFilter();
/// The viewport drawing goes to, in back-buffer pixels. GetScreenWidth and GetScreenHeight answer
/// its size from then on.
void SetViewportRect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
/// SetGraphicMode calls it: identity view, an orthographic projection of the back buffer's size,
/// no depth test or lighting, point filtering, alpha blending. It ends the open frame, clears the
/// screen to black and presents, so a call inside a frame blanks that frame. Nothing without a
/// device.
void Setup2DView();

/// @}

}  // namespace vemtrax
