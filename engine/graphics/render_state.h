// Frame rendering and the device-state caches: the scene bracket, clearing, and every render,
// texture-stage and sampler state the engine sets, kept so that they can be re-sent after a reset.
#pragma once

#include <cstdint>

namespace vemtrax {

// Clearing and presenting.
std::int32_t EndFrame();  // the Present result; 0 when no scene was open

// Presents wait for the display's refresh (true) or show each picture at once (false, what
// windowed modes do by default); applies from the next EndFrame, in every mode after it.
void SetVSync(bool on);
bool GetVSync();  // true once SetVSync(true) was called and not undone
// At most this many frames per second (1..1000; 0, the default, or less: no cap): EndFrame
// sleeps on the engine clock until the frame's slot has come. A frame that ends more than one
// slot late starts the schedule again instead of hurrying the next ones.
void SetFrameRateCap(int framesPerSecond);
int GetFrameRateCap();       // the cap in force, 0 for none
std::int32_t ClearScreen();  // the Clear result
void SetClearColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void SetClearColorARGB(std::uint32_t color);
std::uint32_t GetClearColor();

// Cached setters skip values the cache already holds; forced setters always send. The sampler
// forms send to samplers 0 and 1, which share one cache. Only stages 0 and 1 are managed: other
// stage numbers, and state numbers outside the caches, are ignored.
void SetRenderStateCached(std::uint32_t state, std::uint32_t value);
void SetRenderStateForced(std::uint32_t state, std::uint32_t value);
void SetTextureStageStateCached(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
void SetTextureStageStateForced(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
void SetSamplerStateCached(std::uint32_t type, std::uint32_t value);
void SetSamplerStateForced(std::uint32_t type, std::uint32_t value);

// What the caches hold (0 for numbers outside them).
std::uint32_t GetCachedRenderState(std::uint32_t state);
std::uint32_t GetCachedTextureStageState(std::uint32_t stage, std::uint32_t type);
std::uint32_t GetCachedSamplerState(std::uint32_t type);

void SetZWrite(std::uint8_t on);
void SetBlendMode(std::uint32_t source, std::uint32_t destination);
// 0: point; 1: linear; 2: linear with linear mip filtering; others are remembered only.
void SetTextureFilter(int kind);
int GetTextureFilter();  // the kind last passed to SetTextureFilter
void SetViewportRect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
// SetGraphicMode calls it: identity view, an orthographic projection of the back buffer's size,
// no depth test or lighting, point filtering. It ends the open frame, clears the screen and
// presents, so a call inside a frame blanks that frame.
void Setup2DView();

}  // namespace vemtrax
