// A vertex format's fields decoded from its FVF code: shared by the GPU module's drawing and the
// system-memory meshes, which copy vertices between formats.
#pragma once

#include "platform/gpu/gpu.h"

namespace vemtrax::gpu {

// Offsets are in bytes (-1: absent); sizes count floats.
struct VertexLayout {
    bool valid = false;
    bool pretransformed = false;
    int positionSize = 3;
    int positionOffset = 0;
    int normalOffset = -1;
    int psizeOffset = -1;
    int diffuseOffset = -1;
    int specularOffset = -1;
    int texCount = 0;
    int texSize[8] = {};
    int texOffset[8] = {};
    UINT size = 0;
};
VertexLayout DecodeFvf(DWORD fvf);

}  // namespace vemtrax::gpu
