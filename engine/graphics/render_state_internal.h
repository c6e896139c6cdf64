// The scene bracket and the whole-cache operations of the lost-device cycle (engine-internal).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/render_state.h"

namespace vemtrax {

// Begins the device scene if none is open (UpdateFrame does it once per frame).
void OpenScene();

// Keeps the frame-rate cap: sleeps until the ended frame's slot has come (EndFrame calls it).
void PaceFrame();

// Counts the changes of the state caches and of the texture filter kind (every cached set that
// sends a new value, every forced set, every new filter kind). A draw that set its states when
// the count stood at some value may take them as still set while it stands there.
extern std::uint64_t g_stateCacheChanges;

// True between a device BeginScene made by the engine and the matching EndScene.
bool IsSceneOpen();
void SetSceneOpen(bool open);

// The render states that the restore and reset operations send, in their order.
std::vector<std::uint32_t> ManagedRenderStateNumbers();

// Re-send the whole cache to the device (after a reset).
void RestoreRenderStates();
void RestoreTextureStageStates();
void RestoreSamplerStates();
// Bring device and caches to the engine's defaults.
void ResetRenderStates();
void ResetTextureStageStates();
void ResetSamplerStates();

}  // namespace vemtrax
