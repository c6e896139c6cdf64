/// \file
/// The 3D layer: objects by handle (spheres, cubes, copies, lights, cameras), their movement and
/// queries, projections, the per-frame scene pass with lights, sky and transparent parts, the view
/// frustum, immediate drawing of meshes, lines and billboards, and heightmap terrains.
/// This is the one header of engine/3d that games include.
#pragma once

/// \defgroup layer3d 3D
/// Objects, cameras and lights by handle, projections, the scene pass, the view frustum,
/// immediate 3D drawing and heightmap terrains (engine/3d/3d.h).
///
/// Units: positions and sizes are world units in a left-handed world (x right, y up, z forward).
/// The turning calls take degrees (TurnObject, TurnObjectWorld); the angle getters answer radians
/// (GetObjectPitch, GetObjectYaw, GetObjectRoll); the projections (SetPerspective,
/// SetProjectionCentre) and SetSpotCone take radians. Object colours are 0 to 1
/// (SetObjectColor, SetObjectAlpha); light colours 0 to 255 (SetLightColor, SetAmbientLight).
///
/// Handles are 1-based; 0 names nothing. A handle that names nothing, or an object of the wrong
/// kind, makes an operation do nothing and answer 0 (false, a zero vector, ""). Objects live until
/// FreeObject or the device shutdown. Movement and turning change the object's own position and
/// axes; its world matrix, and what the getters marked "as of the last UpdateScene3D" answer,
/// follow at the next UpdateScene3D. Without a device nothing is drawn.

#include <cstdint>

#include "engine/core/dxstring.h"
#include "platform/gpu/d3d_matrix.h"

namespace vemtrax {

/// \addtogroup layer3d
/// @{

/// GetObjectKind of a mesh object (sphere, cube, model, copy).
constexpr int kMeshObjectKind = 1;
/// GetObjectKind of a light.
constexpr int kLightKind = 2;
/// GetObjectKind of a camera.
constexpr int kCameraKind = 3;

/// CreateLight type: parallel light from a direction, as the sun's.
constexpr int kDirectionalLight = 1;
/// CreateLight type: light from a point in all directions, fading with distance.
constexpr int kPointLight = 2;
/// CreateLight type: a cone of light from a point.
constexpr int kSpotLight = 3;

/// A position on the screen in pixels from the top left corner.
struct ScreenPoint {
    std::int32_t x = 0;  ///< pixels from the left
    std::int32_t y = 0;  ///< pixels from the top
};

// Projection, screen projection and scene-wide states.

/// The perspective projection: vertical field of view fovY in radians (0.785 is 45°),
/// aspect = width / height, near and far planes in world units (0 < zNear < zFar). A request that
/// gives no usable matrix (equal planes, a zero field of view) keeps the projection as it was;
/// nothing without a device.
void SetPerspective(float fovY, float aspect, float zNear, float zFar);
/// A 45° perspective on the screen's aspect with near and far planes in world units; nothing
/// without a device or a screen.
void SetViewDistance(float zNear, float zFar);
/// A perspective projection whose vanishing point lies at screen pixel (x, y) (y counts down from
/// the top; the screen's centre gives the usual projection): vertical field of view fovY in
/// radians, near and far planes in world units. Nothing without a device or a screen.
void SetProjectionCentre(float fovY, float x, float y, float zNear, float zFar);
/// Where the world point (x, y, z) lands on the screen, in pixels through the current viewport,
/// view and projection. (0, 0) without a device and for a point in the camera's own plane;
/// results beyond the int32 range are clamped.
ScreenPoint WorldToScreen(float x, float y, float z);
/// Which faces are not drawn: 0 none, 1 counter-clockwise faces (the default), 2 clockwise faces;
/// any other value changes nothing.
void SetCullMode(int mode);
/// The ambient light every lit object gets, 0 to 255 each (the low 8 bits of the whole part are
/// kept); Setup3DView sets 128, 128, 128.
void SetAmbientLight(float red, float green, float blue);
/// Dithering on or off.
void SetDither(bool on);
/// Draws mesh faces as their edges (true) or filled (false, the default).
void SetWireframe(bool on);
/// Whether mesh objects are depth-tested when drawn (true, the default); DrawSky turns it off for
/// the sky and on again.
void SetObjectDepthTest(bool on);

// Creation and deletion.

/// A sphere of radius 1 around the object's position made of `segments` rings and columns
/// (1 to 255; other numbers give 0), below `parent` (0 for none). Returns its handle.
int CreateSphere(int segments, int parent);
/// A cube of side 1 around the object's position, below `parent` (0 for none). Returns its handle.
int CreateCube(int parent);
/// A mesh object named path, with the parts of the model file (.X; .3DS and .MD2 give none), below
/// `parent` (0 for none). A file that can't be read still gives the object, without parts, and a
/// debug.log line; the model's textures are looked for under SetTexturePath. Returns its handle.
int LoadModel(const DXString& path, int parent);
/// A camera at the origin looking along +z. The first visible camera is the active one: the
/// scene pass views through it. Returns its handle.
int CreateCamera();
/// A light of type kDirectionalLight, kPointLight or kSpotLight, white, on at the next
/// UpdateScene3D; place it with SetObjectPosition (for a directional light that sets the
/// direction it shines in; it starts as (1, -1, 0)). A spot light shines along +z. 0 for another
/// type or when all seven light slots are taken.
int CreateLight(int type);
/// CreateLight(kDirectionalLight).
int CreateDirectionalLight();
/// A copy of a mesh object (parts, name, matrix, parent, position, visibility, radius); 0 for a
/// handle that names no mesh object.
int CloneObject(int handle);
/// Deletes the object. Children of the object are detached; a freed camera takes its sky with
/// it, and a freed light's device light goes off.
void FreeObject(int handle);

// Any object.

/// Puts the object at (x, y, z), relative to its parent; the world matrix's position follows at
/// once. For a directional light (x, y, z) is the direction it shines in.
void SetObjectPosition(int handle, float x, float y, float z);
/// Moves the object by (x, y, z) world units along the world axes.
void MoveObject(int handle, float x, float y, float z);
/// Moves the object along its own axes: right, up and forward, in world units.
void MoveObjectRelative(int handle, float alongRight, float alongUp, float alongForward);
/// Turns the object about its own right, up and forward axes, in that order, by degrees (a
/// positive angle about up turns it right, towards +x); flag is not used.
void TurnObject(int handle, float aboutRight, float aboutUp, float aboutForward,
                std::uint8_t flag = 0);
/// Turns the object about the world's x, y and z axes, in that order, by degrees; (0, 0, 0) turns
/// it back to its start (looking along +z, up +y). flag is not used.
void TurnObjectWorld(int handle, float aboutX, float aboutY, float aboutZ, std::uint8_t flag = 0);
/// Makes a camera look at the world point (x, y, z) at the next UpdateScene3D (straight above or
/// below it, its up becomes +z). Other objects store the point and do not turn.
void PointObjectAt(int handle, float x, float y, float z);
/// The object's x: world 0 the position it was given (relative to its parent), otherwise the
/// world position as of the last UpdateScene3D (or SetObjectPosition).
float GetObjectX(int handle, int world);
/// The object's y; world as for GetObjectX.
float GetObjectY(int handle, int world);
/// The object's z; world as for GetObjectX.
float GetObjectZ(int handle, int world);
/// The object's position; world as for GetObjectX.
D3DVECTOR GetObjectPosition(int handle, int world);
/// The object's right axis in the world, as of the last UpdateScene3D (unit length unless scaled
/// by its matrix or parent).
D3DVECTOR GetObjectRight(int handle);
/// The object's up axis in the world, as of the last UpdateScene3D.
D3DVECTOR GetObjectUp(int handle);
/// The object's forward axis in the world, as of the last UpdateScene3D.
D3DVECTOR GetObjectForward(int handle);
/// The object's pitch in radians, -pi/2 (nose up) to pi/2 (nose down), as of the last
/// UpdateScene3D.
float GetObjectPitch(int handle);
/// The object's heading in radians, 0 to 2 pi, turning right from +z (pi/2 looks along +x), as of
/// the last UpdateScene3D.
float GetObjectYaw(int handle);
/// The object's roll in radians, 0 to 2 pi, as of the last UpdateScene3D.
float GetObjectRoll(int handle);
/// The matrix is the world matrix until the next update, which rebuilds it from the object's
/// own position and the matrix's axes made unit length; a matrix without usable axes (zero, not
/// finite, up along forward) keeps the object's last good axes.
void SetObjectMatrix(int handle, const D3DMATRIX& matrix);
/// The world matrix as of the last UpdateScene3D (a camera's is its view matrix); identity for
/// a handle that names nothing.
D3DMATRIX GetObjectMatrix(int handle);
/// The movement vector a copy is given (always zero: kept for the copies' sake).
D3DVECTOR GetObjectMovement(int handle);
/// Names the object; a model is named after its file, spheres "Sphere" and cubes "Cube".
void SetObjectName(int handle, const DXString& name);
/// The object's name; "" for a handle that names nothing.
DXString GetObjectName(int handle);
/// Hides the object: a mesh object is not drawn; a hidden camera is passed over when the active
/// camera is picked (the next visible one takes over at once). A light that is on stays on until
/// it is freed.
void HideObject(int handle);
/// Shows a hidden object again.
void ShowObject(int handle);
/// The radius, in world units, of the sphere the collision and visibility tests use.
void SetObjectRadius(int handle, float radius);
/// The object's radius in world units (a sphere's 1, a cube's 0.5, a model's its farthest vertex;
/// ScaleObject measures it again).
float GetObjectRadius(int handle);
/// Makes `parent` the object's parent (0 detaches): the object then moves and turns with it.
/// Refused when the parent is the object itself or one of its descendants.
void SetObjectParent(int handle, int parent);
/// kMeshObjectKind, kLightKind or kCameraKind; 0 for a handle that names nothing.
int GetObjectKind(int handle);

// Mesh objects.

/// 1 when the last UpdateScene3D found the object in the active camera's view (also when there
/// is no camera), else 0.
std::uint8_t IsObjectInView(int handle);
/// The distance from the near plane of the active camera to the object's far side, in world
/// units, as of the last UpdateScene3D; 0 when it is out of view or there is no camera.
float GetObjectViewDistance(int handle);
/// Scales the object's vertices by sx, sy and sz (for good: a second call multiplies again) and
/// measures its radius again.
void ScaleObject(int handle, float sx, float sy, float sz);
/// Puts a texture file (looked for under SetTexturePath) in texture slot 0 or 1 of every part:
/// mode 0 ordinary, 1 sphere map (a reflection). Any other mode, or a file that can't be loaded,
/// empties the slot; another slot changes nothing.
void SetObjectTexture(int handle, const DXString& name, int slot, int mode);
/// Draws the object with linear mip filtering, unless hidden or out of view. Transparent parts are
/// queued for DrawAlphaObjects, unless immediate is non-zero: then every part is drawn at once.
void DrawObject(int handle, std::uint8_t immediate);
/// The colour of every part, 0 to 1 each (diffuse, ambient and specular); it also sets the alpha
/// back to 1 and the shininess to 0.
void SetObjectColor(int handle, float red, float green, float blue);  // 0..1 each
/// Diffuse alpha of every part, 0 (invisible) to 1 (opaque); an alpha below 1 also queues the
/// parts with the transparent ones, drawn far to near after every object.
void SetObjectAlpha(int handle, float alpha);
/// The sharpness of the specular highlight of every part (the material's power, 0 for none).
void SetObjectShininess(int handle, float power);

// Collision and visibility.

/// True when the two objects' spheres (radius around the given position) overlap: the sum of the
/// radii is strictly greater than the distance; false for a handle that names nothing.
bool ObjectsCollide(int first, int second);
/// True when the point (x, y, z) lies within the object's radius + extra of its given position;
/// false for a handle that names nothing.
bool PointHitsObject(float x, float y, float z, float extra, int handle);
/// True when the sphere is at least partly in the active camera's view; false without a camera.
bool IsSphereVisible(float x, float y, float z, float radius);

// Lights.

/// The light's colour, 0 to 255 each (above 255 over-brightens); white at the start.
void SetLightColor(int handle, float red, float green, float blue);  // 0..255 each
/// How far a point or spot light reaches, in world units (250 at the start).
void SetLightRange(int handle, float range);
/// A spot light's cone in radians: theta the bright inner cone (0.5 at the start), phi the outer
/// edge where the light ends (1 at the start), 0 <= theta <= phi <= pi.
void SetSpotCone(int handle, float theta, float phi);  // radians

/// The frame's scene pass: picks the active camera (the first visible one) and sets its view,
/// switches the lights on and rebuilds every world matrix, a parent's before its children's (a
/// camera's children follow its own transform, not its view); mesh objects are culled with the
/// matrix they had before it. The frame: UpdateScene3D, DrawSky, DrawObject for each object,
/// immediate drawing, then DrawAlphaObjects before EndFrame.
void UpdateScene3D();
/// Gives the active camera a sky: a sphere of `segments` (1 to 255) around it, textured with
/// the file from inside, drawn by DrawSky. A second call replaces the first sky. Nothing without
/// an active camera or for segments below 1.
void SetSky(const DXString& textureName, int segments);
/// Draws the active camera's sky around it, without depth test; nothing without one.
void DrawSky();
/// Draws the queued transparent parts far to near.
void DrawAlphaObjects();
/// Once, after SetGraphicMode and before the first camera and light: a 45° perspective on the
/// screen's aspect (depth 1 to 1000), depth test and lighting on. It ends the open frame, clears
/// and presents the screen and forgets cameras and lights, so never call it inside a frame.
void Setup3DView();
/// Forgets the lights (their device lights go off), the cameras and the queued transparent parts,
/// and puts the render states back to the engine's defaults; their objects stay.
void ResetScene3D();
/// Put before every texture name SetObjectTexture, SetSky and the models use (such as
/// "textures/", with its slash); "" (the start) uses the names as they are.
void SetTexturePath(const DXString& path);

/// Draws a mesh from arrays at once, lit, with the world origin moved to (x, y, z). Positions and
/// normals are three floats per vertex, texture coordinates two; primitiveType is Direct3D's
/// (1 points, 2 lines, 3 line strip, 4 triangles, 5 triangle strip, 6 triangle fan). The texture
/// is frame (selected frame + frameOffset) of `image`; a handle or frame that names nothing draws
/// untextured. Nothing for a null array, counts below 1, an unknown type or a primitive count
/// that needs more than vertexCount vertices.
void DrawMesh3D(float x, float y, float z, const float* positions, const float* normals,
                const float* textureCoordinates, int primitiveType, int vertexCount,
                int primitiveCount, int image, int frameOffset);
/// Draws a line between two world points in the drawing colour (SetDrawColor), unlit.
void DrawLine3D(float x1, float y1, float z1, float x2, float y2, float z2);
/// Draws a square of 2 × halfSize world units centred on (x, y, z) and facing the active camera,
/// unlit, coloured by color (0xAARRGGBB) and textured by frame (selected frame + frameOffset) of
/// `image` (untextured for a handle or frame that names nothing). Nothing without an active
/// camera or for a halfSize of 0 or less.
void DrawBillboard(float x, float y, float z, float halfSize, std::uint32_t color, int image,
                   int frameOffset);

/// A heightmap terrain from a height file and a light map; returns its handle. Terrains are
/// 512 × 512 height samples drawn as a quadtree of 16 × 16-cell patches, culled against the
/// active camera's view; the whole terrain spans ±cellScale in x and z around the origin (a cell
/// is cellScale / 256 world units), and a sample's height is heightScale times its byte, 0 to 255.
/// Handles are 1-based, their own table; all of them end with the device.
///
/// The height file and the light map are 24-bit bitmaps of 512 × 512 and 256 × 256 pixels whose
/// first colour byte (blue) gives the value. A height file that can't be read (missing, not a
/// 24-bit bitmap, too short) gives height 0 everywhere, a light map that can't be read leaves the
/// vertices white, and debug.log names the file and the reason. lightFile "white" means no light
/// map. A segment crossing the surface at a sample or along a cell's edge hits it.
int CreateTerrain(const DXString& heightFile, const DXString& lightFile, float cellScale,
                  float heightScale);
/// A terrain of height 0 everywhere spanning ±cellScale; extra is not used. Returns its handle.
int CreateFlatTerrain(float cellScale, float extra = 0);
/// The base texture is stretched once over the terrain, the detail texture repeated 90 times;
/// a second call releases the first pair. A file that can't be loaded leaves its texture out.
void SetTerrainTextures(int handle, const DXString& baseFile, const DXString& detailFile);
/// Draws the patches in the active camera's view (every patch when there is no camera), unlit.
void DrawTerrain(int handle);
/// True when the segment from p1 to p2 (world points) crosses the terrain's surface; false for a
/// handle that names nothing.
bool TerrainHitsSegment(int handle, const D3DVECTOR& p1, const D3DVECTOR& p2);
/// The bilinear height at (x, z) in world units; the grid wraps, so beyond an edge it reads the
/// opposite one. 0 for a handle that names nothing or a point that is not finite.
float GetTerrainHeight(int handle, float x, float z);
/// Deletes the terrain; its handle is given out again.
void DeleteTerrain(int handle);

/// The six planes of a camera's view, and the tests the scene pass culls with. Distances are in
/// world units, positive in front of a plane (inside the view).
class Frustum {
  public:
    /// Builds the planes from the device's view and projection transforms; nothing changes
    /// without a device.
    void RefreshFrustum();
    /// 0 when the sphere lies wholly outside the view; else the centre's distance to the near
    /// plane plus the radius (above 0).
    float SphereDistance(const D3DVECTOR& centre, float radius) const;
    /// 0 when the point lies on or outside the view; else its distance to the near plane.
    float PointDistance(const D3DVECTOR& point) const;
    /// The signed distance of the point to the near plane, without a test.
    float NearPlaneDistance(const D3DVECTOR& point) const;
    /// 1 when the cube (centre ± halfSize on each axis) is at least partly in the view, else 0.
    int CubeVisible(const D3DVECTOR& centre, float halfSize) const;
    /// 1 when the box between the two corners is at least partly in the view, else 0.
    int BoxVisible(const D3DVECTOR& minimum, const D3DVECTOR& maximum) const;
    /// 0 outside the view, 1 crossing its edge, 2 wholly inside.
    int ClassifySphere(const D3DVECTOR& centre, float radius) const;
    /// 0 outside the view, 1 crossing its edge, 2 wholly inside.
    int ClassifyCube(const D3DVECTOR& centre, float halfSize) const;
    /// 0 outside the view, 1 crossing its edge, 2 wholly inside.
    int ClassifyBox(const D3DVECTOR& minimum, const D3DVECTOR& maximum) const;

    /// Plane i (0 to 5; no other index) as (a, b, c, d) with a unit normal: right, left, lower,
    /// upper, far, near.
    const float* Plane(int i) const { return planes_[i]; }
    /// Builds the planes from a view × projection matrix.
    void SetPlanes(const D3DMATRIX& viewProjection);

  private:
    float Distance(int plane, const D3DVECTOR& p) const;
    // Corners in front of one plane (distance above 0), of eight.
    int CornersInFront(int plane, const D3DVECTOR& minimum, const D3DVECTOR& maximum) const;
    float planes_[6][4] = {};
};

/// The frustum of a camera object (as of its last update), or null for a handle that names no
/// camera.
const Frustum* GetCameraFrustum(int camera);

/// @}

}  // namespace vemtrax
