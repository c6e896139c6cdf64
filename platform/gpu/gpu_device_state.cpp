// The Direct3D-facing state layer: transforms, viewport, render, stage and sampler states,
// textures, materials and lights, stored as Direct3D has them and applied lazily at draw time.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu_internal.h"
#include "platform/gpu/gpu_translate.h"

namespace vemtrax::gpu {

// ---------------------------------------------------------------------------------------------
// State

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // Both the null pointer and the state number are checked before anything is stored, so a
    // rejected call leaves the stored matrices and every uniform group untouched.
    if (!matrix || !ValidTransformState(state)) return D3DERR_INVALIDCALL;
    transforms_[state] = *matrix;
    // The eight texture-coordinate matrices belong to their own uniform group, so changing one of
    // them leaves the world, view and projection group alone.
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        Bump(kTexMatUniforms);
    } else {
        Bump(kTransformUniforms);
        // Lights are moved into camera space by the view matrix.
        if (state == D3DTS_VIEW) Bump(kLightUniforms);
    }
    return D3D_OK;
}

// Any state never passed to SetTransform reads back as identity; for example,
// GetTransform(D3DTS_WORLD) on a fresh device yields the identity matrix.
D3DMATRIX Device::TransformOf(DWORD state) const {
    auto it = transforms_.find(state);
    if (it != transforms_.end()) return it->second;
    return Identity();
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix || !ValidTransformState(state)) return D3DERR_INVALIDCALL;
    *matrix = TransformOf(state);
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    // A render target must be bound, because the rectangle is checked against its size.
    if (!viewport || !renderTarget_) return D3DERR_INVALIDCALL;
    const auto& d = renderTarget_->desc();
    // X plus Width is summed in 64 bits so that a large X cannot wrap around in 32 bits; X =
    // 0xFFFFFFF0 with Width = 0x20 would otherwise become 0x10 and pass. The depth test is written
    // as a negation so that a NaN MinZ or MaxZ also fails.
    if (viewport->Width == 0 || viewport->Height == 0 ||
        static_cast<std::uint64_t>(viewport->X) + viewport->Width > d.Width ||
        static_cast<std::uint64_t>(viewport->Y) + viewport->Height > d.Height ||
        !(viewport->MinZ >= 0.0f && viewport->MaxZ <= 1.0f && viewport->MinZ <= viewport->MaxZ))
        return D3DERR_INVALIDCALL;
    viewport_ = *viewport;
    // The viewport is flagged dirty and its uniforms are bumped, so both are refreshed at the next
    // draw.
    dirty_ |= kDirtyViewport;
    Bump(kViewportUniforms);
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    // A redundant set returns early, so RenderStateChanged runs only when the value really
    // changes.
    if (renderStates_[state] == value) return D3D_OK;
    renderStates_[state] = value;
    RenderStateChanged(state);
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= D3D_MAX_TEXTURE_STAGES || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    if (stageStates_[stage][type] == value) return D3D_OK;
    stageStates_[stage][type] = value;
    // D3DTSS_CONSTANT only feeds a uniform value, while every other stage state can change the
    // generated shader, so those mark the shader dirty instead.
    if (type == D3DTSS_CONSTANT)
        Bump(kStageConstUniforms);
    else
        dirty_ |= kDirtyShader;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= D3D_MAX_TEXTURE_STAGES || type >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= D3D_MAX_SAMPLERS || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
    if (samplerStates_[sampler][type] == value) return D3D_OK;
    samplerStates_[sampler][type] = value;
    // Only samplers below D3D_MAX_TEXTURE_STAGES have a per-slot dirty flag; higher samplers set
    // just the shared kDirtySamplers bit.
    if (sampler < D3D_MAX_TEXTURE_STAGES) samplersDirty_[sampler] = true;
    dirty_ |= kDirtySamplers;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (!value || sampler >= D3D_MAX_SAMPLERS || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
    *value = samplerStates_[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= D3D_MAX_SAMPLERS) return D3DERR_INVALIDCALL;
    // This identity test comes before the type check, so rebinding the same pointer, including
    // null, does nothing.
    if (texture == textures_[stage]) return D3D_OK;  // already checked when it was bound
    // Texture is final: comparing the dynamic type is the cheap form of dynamic_cast here.
    if (texture && typeid(*texture) != typeid(Texture)) return D3DERR_INVALIDCALL;
    // A null texture passes the type check and casts to null, which unbinds the stage.
    auto* t = static_cast<Texture*>(texture);
    // Bindings are weak: a texture released while bound simply unbinds itself.
    textures_[stage] = t;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (!texture || stage >= D3D_MAX_SAMPLERS) return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    // As with Direct3D getters, the returned texture carries an extra reference that the caller
    // must Release.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    material_ = *material;
    Bump(kMaterialUniforms);
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

// Any index is accepted. A new slot is created on first use with its default enabled value, and
// setting a light never changes whether it is enabled.
HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    lights_[index].light = *light;
    dirty_ |= kDirtyShader;
    Bump(kLightUniforms);
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    auto it = lights_.find(index);
    // An index never passed to SetLight or LightEnable has no slot and is rejected.
    if (!light || it == lights_.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    auto it = lights_.find(index);
    if (it == lights_.end()) {
        // Enabling a light never set gives the default one: white, directional, along +z.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1, 1, 1, 0};
        slot.light.Direction = {0, 0, 1};
        it = lights_.emplace(index, slot).first;
    }
    // Any nonzero BOOL counts as enabled.
    it->second.enabled = enable != 0;
    dirty_ |= kDirtyShader;
    Bump(kLightUniforms);
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    auto it = lights_.find(index);
    if (!enable || it == lights_.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? 1 : 0;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    // The layout is decoded only when the code differs from the stored one; fvf_ is assigned
    // afterwards so that the comparison sees the old value.
    if (fvf != fvf_) fvfLayout_ = DecodeFvf(fvf);
    fvf_ = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

}  // namespace vemtrax::gpu
