// The 3D layer: objects by handle (spheres, cubes, copies, lights, cameras), their movement and
// queries, projections, the per-frame scene pass with lights, sky and transparent parts, the view
// frustum, immediate drawing of meshes, lines and billboards, and heightmap terrains.
//
// Angles given to these functions are degrees; angles they return are radians. Handles are 1-based;
// 0 names nothing. A handle that names nothing, or an object of the wrong kind, makes an operation
// do nothing and answer 0.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"
#include "platform/gpu/d3d_matrix.h"

namespace vemtrax {

// Object kinds.
constexpr int kMeshObjectKind = 1;
constexpr int kLightKind = 2;
constexpr int kCameraKind = 3;

// Light types for CreateLight.
constexpr int kDirectionalLight = 1;
constexpr int kPointLight = 2;
constexpr int kSpotLight = 3;

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Projection, screen projection and scene-wide states.
void SetPerspective(float fovY, float aspect, float zNear, float zFar);
void SetViewDistance(float zNear, float zFar);
void SetProjectionCentre(float fovY, float x, float y, float zNear, float zFar);
ScreenPoint WorldToScreen(float x, float y, float z);
void SetCullMode(int mode);  // 0 none, 1 counter-clockwise faces, 2 clockwise faces
void SetAmbientLight(float red, float green, float blue);  // 0..255 each
void SetDither(bool on);
void SetWireframe(bool on);
void SetObjectDepthTest(bool on);

// Creation and deletion.
int CreateSphere(int segments, int parent);  // segments 1..255
int CreateCube(int parent);
// A mesh object named path, with the parts of the model file (.X; .3DS and .MD2 give none). A
// file that can't be read still gives the object, without parts, and a debug.log line.
int LoadModel(const DXString& path, int parent);
int CreateCamera();
int CreateLight(int type);  // 0 when all seven light slots are taken
int CreateDirectionalLight();
int CloneObject(int handle);
// Children of the object are detached; a freed camera takes its sky with it, and a freed light's
// device light goes off.
void FreeObject(int handle);

// Any object.
void SetObjectPosition(int handle, float x, float y, float z);
void MoveObject(int handle, float x, float y, float z);
void MoveObjectRelative(int handle, float alongRight, float alongUp, float alongForward);
void TurnObject(int handle, float aboutRight, float aboutUp, float aboutForward,
                std::uint8_t flag = 0);
void TurnObjectWorld(int handle, float aboutX, float aboutY, float aboutZ, std::uint8_t flag = 0);
void PointObjectAt(int handle, float x, float y, float z);
float GetObjectX(int handle, int world);
float GetObjectY(int handle, int world);
float GetObjectZ(int handle, int world);
D3DVECTOR GetObjectPosition(int handle, int world);
D3DVECTOR GetObjectRight(int handle);
D3DVECTOR GetObjectUp(int handle);
D3DVECTOR GetObjectForward(int handle);
float GetObjectPitch(int handle);
float GetObjectYaw(int handle);
float GetObjectRoll(int handle);
// The matrix is the world matrix until the next update, which rebuilds it from the object's
// own position and the matrix's axes made unit length; a matrix without usable axes (zero, not
// finite, up along forward) keeps the object's last good axes.
void SetObjectMatrix(int handle, const D3DMATRIX& matrix);
D3DMATRIX GetObjectMatrix(int handle);  // identity for a handle that names nothing
D3DVECTOR GetObjectMovement(int handle);
void SetObjectName(int handle, const DXString& name);
DXString GetObjectName(int handle);
void HideObject(int handle);
void ShowObject(int handle);
void SetObjectRadius(int handle, float radius);
float GetObjectRadius(int handle);
// Makes `parent` the object's parent (0 detaches). Refused when the parent is the object itself
// or one of its descendants.
void SetObjectParent(int handle, int parent);
int GetObjectKind(int handle);  // 0 for a handle that names nothing

// Mesh objects.
std::uint8_t IsObjectInView(int handle);
float GetObjectViewDistance(int handle);
void ScaleObject(int handle, float sx, float sy, float sz);
// Modes 0 (ordinary) and 1 (sphere map) load `name`; any other mode empties the slot.
void SetObjectTexture(int handle, const DXString& name, int slot, int mode);
void DrawObject(int handle, std::uint8_t immediate);
void SetObjectColor(int handle, float red, float green, float blue);  // 0..1 each
// Diffuse alpha of every part; an alpha below 1 also queues the parts with the transparent ones,
// drawn far to near after every object.
void SetObjectAlpha(int handle, float alpha);
void SetObjectShininess(int handle, float power);

// Collision and visibility.
bool ObjectsCollide(int first, int second);
bool PointHitsObject(float x, float y, float z, float extra, int handle);
bool IsSphereVisible(float x, float y, float z, float radius);

// Lights.
void SetLightColor(int handle, float red, float green, float blue);  // 0..255 each
void SetLightRange(int handle, float range);
void SetSpotCone(int handle, float theta, float phi);  // radians

// The frame: UpdateScene3D, DrawSky, DrawObject for each object, immediate drawing, then
// DrawAlphaObjects before EndFrame. UpdateScene3D rebuilds every world matrix, a parent's before
// its children's (a camera's children follow its own transform, not its view); mesh objects are
// culled with the matrix they had before it.
void UpdateScene3D();
void SetSky(const DXString& textureName, int segments);
void DrawSky();
void DrawAlphaObjects();
// Once, after SetGraphicMode and before the first camera and light: a 45° perspective on the
// screen's aspect (depth 1 to 1000), depth test and lighting on. It ends the open frame, clears
// and presents the screen and forgets cameras and lights, so never call it inside a frame.
void Setup3DView();
// Forgets the lights (their device lights go off), the cameras and the queued transparent parts;
// their objects stay.
void ResetScene3D();
void SetTexturePath(const DXString& path);

// Immediate drawing. Positions and normals are three floats per vertex, texture coordinates two.
void DrawMesh3D(float x, float y, float z, const float* positions, const float* normals,
                const float* textureCoordinates, int primitiveType, int vertexCount,
                int primitiveCount, int image, int frameOffset);
void DrawLine3D(float x1, float y1, float z1, float x2, float y2, float z2);
void DrawBillboard(float x, float y, float z, float halfSize, std::uint32_t color, int image,
                   int frameOffset);

// Heightmap terrains: 512 × 512 height samples drawn as a quadtree of 16 × 16-cell patches,
// culled against the active camera's view; the whole terrain spans ±cellScale in x and z around
// the origin. Handles are 1-based, their own table; all of them end with the device.
//
// The height file and the light map are 24-bit bitmaps of 512 × 512 and 256 × 256 pixels whose
// first colour byte (blue) gives the value. A height file that can't be read (missing, not a
// 24-bit bitmap, too short) gives height 0 everywhere, a light map that can't be read leaves the
// vertices white, and debug.log names the file and the reason. lightFile "white" means no light
// map. A segment crossing the surface at a sample or along a cell's edge hits it.
int CreateTerrain(const DXString& heightFile, const DXString& lightFile, float cellScale,
                  float heightScale);
int CreateFlatTerrain(float cellScale, float extra = 0);  // every height 0; extra is not used
// The base texture is stretched once over the terrain, the detail texture repeated 90 times;
// a second call releases the first pair.
void SetTerrainTextures(int handle, const DXString& baseFile, const DXString& detailFile);
// Draws the patches in the active camera's view (every patch when there is no camera).
void DrawTerrain(int handle);
bool TerrainHitsSegment(int handle, const D3DVECTOR& p1, const D3DVECTOR& p2);
// The bilinear height at (x, z); the grid wraps, so beyond an edge it reads the opposite one.
float GetTerrainHeight(int handle, float x, float z);
void DeleteTerrain(int handle);

// The six planes of a camera's view, and the tests the scene pass culls with.
class Frustum {
  public:
    void RefreshFrustum();  // from the device's view and projection transforms
    float SphereDistance(const D3DVECTOR& centre, float radius) const;
    float PointDistance(const D3DVECTOR& point) const;
    float NearPlaneDistance(const D3DVECTOR& point) const;
    int CubeVisible(const D3DVECTOR& centre, float halfSize) const;
    int BoxVisible(const D3DVECTOR& minimum, const D3DVECTOR& maximum) const;
    int ClassifySphere(const D3DVECTOR& centre, float radius) const;
    int ClassifyCube(const D3DVECTOR& centre, float halfSize) const;
    int ClassifyBox(const D3DVECTOR& minimum, const D3DVECTOR& maximum) const;

    // Plane i as (a, b, c, d): right, left, lower, upper, far, near.
    const float* Plane(int i) const { return planes_[i]; }
    void SetPlanes(const D3DMATRIX& viewProjection);

  private:
    float Distance(int plane, const D3DVECTOR& p) const;
    // Corners in front of one plane (distance above 0), of eight.
    int CornersInFront(int plane, const D3DVECTOR& minimum, const D3DVECTOR& maximum) const;
    float planes_[6][4] = {};
};

// The frustum of a camera object, or null.
const Frustum* GetCameraFrustum(int camera);

}  // namespace vemtrax
