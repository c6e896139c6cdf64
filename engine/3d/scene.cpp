// Lights, the frame's scene functions over the current scene, the sky sphere, the default 3D
// device state and the scene reset.
#include "engine/3d/scene3d.h"
#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "engine/shell/checking.h"

namespace vemtrax {

// ---------------------------------------------------------------------------------------------
// Lights

Light::Light(int type) {
    // Every light starts at the origin with a cleared D3DLIGHT9; the switch then fills only the
    // fields its type uses, so a type outside the three kinds leaves Type at the cleared value.
    // CreateLight only passes the three kinds.
    kind = kLightKind;
    position = {0, 0, 0};
    light = D3DLIGHT9{};
    switch (type) {
        case kDirectionalLight:
            light.Type = D3DLIGHT_DIRECTIONAL;
            // For a directional light the position and the direction start equal, matching
            // SetPosition, which turns a directional light's position into its direction.
            position = {1, -1, 0};
            light.Direction = {1, -1, 0};
            break;
        case kPointLight:
            light.Type = D3DLIGHT_POINT;
            // With only the linear term set, the device's factor is 1 / (0.1 × d): 1 at distance
            // 10, 0.5 at 20, above 1 nearer than 10.
            light.Attenuation1 = 0.1f;
            light.Range = 250.0f;
            break;
        case kSpotLight:
            light.Type = D3DLIGHT_SPOT;
            // The spot copies the node's forward vector as it is at construction; neither Update
            // nor SetPosition refreshes light.Direction after later turns.
            light.Direction = {forward.x, forward.y, forward.z};
            // Theta and Phi are the inner and outer cone angles in radians; Falloff 1 fades
            // linearly between them.
            light.Theta = 0.5f;
            light.Phi = 1.0f;
            light.Falloff = 1.0f;
            light.Attenuation0 = 1.0f;
            light.Range = 250.0f;
            break;
        default:
            break;
    }
    // White by default; SetLightColor later writes both colours from 0–255 values.
    light.Diffuse.r = light.Diffuse.g = light.Diffuse.b = 1.0f;
    light.Specular.r = light.Specular.g = light.Specular.b = 1.0f;
}

// What x, y, z mean depends on the type: a direction for a directional light, a place for the
// others.
void Light::SetPosition(float x, float y, float z) {
    position = {x, y, z};
    if (light.Type == D3DLIGHT_DIRECTIONAL) {
        // A direction of length 0 points nowhere: the light keeps the one it had.
        if (x != 0 || y != 0 || z != 0) light.Direction = {x, y, z};
    } else {
        light.Position = {x, y, z};
    }
}

void Light::Update() {
    IDirect3DDevice9* device = GetDevice();
    // Without a device nothing happens. The scene's Update calls this each frame for lights in
    // slots, so changes to `light` reach the device on the next frame.
    if (visible != 1 || device == nullptr) return;
    device->LightEnable(static_cast<DWORD>(lightIndex), 1);
    device->SetLight(static_cast<DWORD>(lightIndex), &light);
}

// Only the device light is turned off; clearing the slot in the scene's table is left to
// Scene3D::Free and Forget.
void Light::SwitchOff() const {
    if (IDirect3DDevice9* device = GetDevice())
        device->LightEnable(static_cast<DWORD>(lightIndex), 0);
}

int CreateLight(int type) {
    // Only the three kinds of light exist; another type makes nothing.
    if (type < kDirectionalLight || type > kSpotLight) return 0;
    return PlaceNode(std::make_unique<Light>(type));  // 0 when every light slot is taken
}

int CreateDirectionalLight() {
    return CreateLight(kDirectionalLight);
}

void SetLightColor(int h, float r, float g, float b) {
    VEMTRAX_CHECK(h, ObjectFault(h, kLightKind));
    Light* l = FindLight(h);
    if (l == nullptr) return;
    // Components are given as 0–255 and stored as 0–1, with no clamping: 128 becomes about 0.502.
    l->light.Diffuse.r = l->light.Specular.r = r / 255.0f;
    l->light.Diffuse.g = l->light.Specular.g = g / 255.0f;
    l->light.Diffuse.b = l->light.Specular.b = b / 255.0f;
}

void SetLightRange(int h, float range) {
    VEMTRAX_CHECK(h, ObjectFault(h, kLightKind));
    // A handle naming no light makes FindLight return null and the call does nothing; the new
    // range reaches the device on the next Update.
    if (Light* l = FindLight(h)) l->light.Range = range;
}

void SetSpotCone(int h, float theta, float phi) {
    VEMTRAX_CHECK(h, ObjectFault(h, kLightKind));
    Light* l = FindLight(h);
    if (l == nullptr) return;
    // Both angles are in radians, stored as given with no check that theta is at most phi.
    l->light.Theta = theta;
    l->light.Phi = phi;
}

// ---------------------------------------------------------------------------------------------
// The scene pass

void UpdateScene3D() {
    // Before the first 3D object there is no scene and this does nothing.
    if (Scene3D* scene = CurrentScene3D()) scene->Update();
}

void SetSky(const DXString& textureName, int segments) {
    VEMTRAX_CHECK_NAME(textureName.CStr(), DeviceFault());
    VEMTRAX_CHECK_QUIET();
    Camera* camera = ActiveCamera();
    // With no active camera or fewer than one segment, the old sky stays.
    if (camera == nullptr || segments < 1) return;
    if (camera->sky != 0) {
        const int old = camera->sky;
        // The camera lets go of the handle before the sphere is freed, so it never names a freed
        // node.
        camera->sky = 0;
        FreeObject(old);
    }
    const int sky = CreateSphere(segments, 0);
    camera->sky = sky;
    // The negative z scale mirrors the sphere, reversing its triangles' winding, so under
    // back-face culling the inside faces the camera within it.
    ScaleObject(sky, 2, 2, -2);
    SetObjectTexture(sky, textureName, 0, 0);
}

void DrawSky() {
    Camera* camera = ActiveCamera();
    if (camera == nullptr || camera->sky == 0) return;
    MeshObject* sky = FindMeshObject(camera->sky);
    if (sky == nullptr) return;
    // skyPosition is copied from the camera's position when it is selected, so the sphere stays
    // centred on the camera.
    sky->SetPosition(camera->skyPosition.x, camera->skyPosition.y, camera->skyPosition.z);
    // The flag is set back to true afterwards, not to whatever it was before.
    SetObjectDepthTest(false);
    // No null check is needed: a non-null active camera means a scene exists. The sky's
    // transparent parts go into the queue.
    DrawMeshObject(sky, false, CurrentScene3D()->Transparent());
    SetObjectDepthTest(true);
}

void DrawAlphaObjects() {
    if (Scene3D* scene = CurrentScene3D()) scene->Transparent().Draw();
}

void Setup3DView() {
    IDirect3DDevice9* device = GetDevice();
    if (device == nullptr) return;
    const D3DXMATRIX world = IdentityMatrix();
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // A zero height gives an aspect of 1 instead of a division by zero; 800×600 gives 1.333.
    const float aspect = GetScreenHeight() != 0 ? static_cast<float>(GetScreenWidth()) /
                                                      static_cast<float>(GetScreenHeight())
                                                : 1.0f;
    // A 45° vertical field of view (π/4), with near and far planes at 1 and 1000.
    D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, aspect, 1.0f, 1000.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);

    // Stage 0 multiplies the texture's colour and alpha by the vertex diffuse colour.
    SetTextureStageStateCached(0, D3DTSS_TEXCOORDINDEX, 0);
    SetTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SetTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);

    SetSamplerStateCached(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    SetSamplerStateCached(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    SetSamplerStateCached(D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    SetSamplerStateCached(D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    SetSamplerStateCached(D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);

    // Stage 1 multiplies a second texture, read with coordinate set 1, into stage 0's result.
    SetTextureStageStateCached(1, D3DTSS_TEXCOORDINDEX, 1);
    SetTextureStageStateCached(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetTextureStageStateCached(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTextureStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SetTextureStageStateCached(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    SetTextureStageStateCached(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);

    SetRenderStateCached(D3DRS_DITHERENABLE, 0);
    SetRenderStateCached(D3DRS_ZENABLE, 1);
    SetRenderStateCached(D3DRS_LIGHTING, 1);
    SetAmbientLight(128, 128, 128);
    // Standard alpha blending: source × alpha + destination × (1 − alpha).
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);

    // A scene left open is ended first, because Clear and Present run outside a begin/end pair.
    if (IsSceneOpen()) {
        device->EndScene();
        SetSceneOpen(false);
    }
    // Clears to black with depth 1, then shows that frame once.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);

    // After the Present, both textures are unbound and stage 1 is disabled, so a later
    // single-texture draw does not modulate with a stale second stage.
    device->SetTexture(0, nullptr);
    SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTexture(1, nullptr);

    ResetScene3D();
}

// Nodes stay findable by handle, but the old lights no longer reach the device. ActiveCamera
// returns null until a camera is added again, because the camera list is empty.
void ResetScene3D() {
    Scene3D* scene = CurrentScene3D();
    if (scene == nullptr) return;
    scene->Forget();
    ResetSamplerStates();
    ResetTextureStageStates();
    ResetRenderStates();
}

}  // namespace vemtrax
