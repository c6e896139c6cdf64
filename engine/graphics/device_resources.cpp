#include "engine/graphics/device_resources.h"

#include "engine/graphics/images.h"
#include "engine/graphics/text.h"

namespace vemtrax {

// Camera transforms join both lists once the 3D object table exists.

void ReleaseDeviceResources() {
    ReleaseRenderImageTextures();
    ReleaseFonts();
}

int RebuildDeviceResources() {
    if (RebuildRenderImageTextures() == 0) return 0;
    RebuildFonts();
    return 1;
}

}  // namespace vemtrax
