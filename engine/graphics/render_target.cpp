#include "engine/graphics/render_target.h"

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/images.h"
#include "platform/gpu/gpu.h"

namespace vemtrax {

namespace {

bool g_renderTargetActive = false;
int g_currentRenderImage = SCREEN_IMAGE;

}  // namespace

void SetRenderImage(int handle) {
    // Drawing into render images comes with their image scenes; until then only the screen is
    // selectable and every other handle leaves the target as it is.
    if (handle != SCREEN_IMAGE && handle != FRONT_IMAGE) return;
    g_renderTargetActive = false;
    g_currentRenderImage = SCREEN_IMAGE;
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;
    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) &&
        backBuffer != nullptr) {
        device->SetRenderTarget(0, backBuffer);
        backBuffer->Release();
    }
}

bool IsRenderTargetActive() {
    return g_renderTargetActive;
}

int CurrentRenderImage() {
    return g_currentRenderImage;
}

}  // namespace vemtrax
