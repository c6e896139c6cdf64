// .X models through LoadModel: the loader chosen by name, materials and shared textures,
// transparency from the texture's alpha, computed normals, parts rebased to their own vertices,
// frames, the file's three forms, damaged and hostile files, and a model drawn through the device.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "platform/limits.h"
#include "tests/3d/scene3d_fixture.h"
#include "tests/support/image_files.h"
#include "tests/support/xfile_writer.h"

namespace vemtrax {
namespace {

using test_support::Bmp24;
using test_support::Png;
using test_support::WriteFile;
using test_support::XFile;
using test_support::XForm;

// Opens in binary so the text is written byte for byte, and truncates any earlier file of the same
// name; the temporary stream is flushed and closed at the end of the statement, so a following
// load sees the whole text.
void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

// Reads the whole file in binary, so "\r\n" stays as written; if the file cannot be opened,
// nothing is inserted and an empty string comes back.
std::string ReadText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds one Material block: the given face colour, power 8.0, specular 0.5 grey and black
// emissive, plus a TextureFilename only when a name is given; e.g. ("1.0;0.0;0.0;1.0", nullptr)
// gives "Material { 1.0;0.0;0.0;1.0;; 8.0; 0.5;0.5;0.5;; 0.0;0.0;0.0;; }\n".
std::string MaterialText(const char* rgba, const char* texture) {
    std::string m = "Material { " + std::string(rgba) + ";; 8.0; 0.5;0.5;0.5;; 0.0;0.0;0.0;;";
    if (texture != nullptr) m += " TextureFilename { \"" + std::string(texture) + "\"; }";
    return m + " }\n";
}

// Three unit quads side by side in the z = 0 plane (x from 0 to 3), facing −z, one face per
// material; quad q's vertices are 4q .. 4q + 3.
std::string ThreeQuads(const std::string& materials, const char* faceMaterials = "0,1,2",
                       bool normals = true) {
    std::string s = "Mesh Quads {\n 12;\n";
    for (int q = 0; q < 3; ++q)
        for (const char* corner : {"0.0;0.0", "0.0;1.0", "1.0;1.0", "1.0;0.0"}) {
            // The first character of the corner picks the x offset within the quad; e.g. q = 2
            // with corner "1.0;1.0" gives x = 3, written by to_string as "3.000000".
            const float x = static_cast<float>(q) + (corner[0] == '1' ? 1.0f : 0.0f);
            // corner + 4 skips the four characters "x.0;" and leaves the y text, so "0.0;1.0"
            // contributes "1.0".
            s += " " + std::to_string(x) + ";" + std::string(corner + 4) + ";0.0;,\n";
        }
    // Three faces of four indices each; the last entry ends in ";;", which closes the array.
    s += " 3;\n 4;0,1,2,3;,\n 4;4,5,6,7;,\n 4;8,9,10,11;;\n";
    // A single normal (0, 0, -1) that every corner of every face indexes as normal 0.
    if (normals) s += " MeshNormals { 1; 0.0;0.0;-1.0;; 3; 4;0,0,0,0;, 4;0,0,0,0;, 4;0,0,0,0;; }\n";
    s += " MeshTextureCoords { 12;";
    // Each quad's corners take the texture corners with v flipped, so corner 0 at y = 0 gets (0,
    // 1) and corner 1 at y = 1 gets (0, 0), putting the top of the picture at the top of the quad.
    for (int i = 0; i < 12; ++i)
        s += i % 4 == 0   ? " 0.0;1.0;,"
             : i % 4 == 1 ? " 0.0;0.0;,"
             : i % 4 == 2 ? " 1.0;0.0;,"
                          : " 1.0;1.0;,";
    s += " }\n";
    // The list always declares three materials and three face entries; a caller wanting another
    // material count edits the text afterwards.
    s += " MeshMaterialList { 3; 3; " + std::string(faceMaterials) + ";\n" + materials + " }\n}\n";
    return s;
}

// A cube of side 2 around the origin: 8 positions, 6 quads wound clockwise seen from outside,
// one normal per face and a texture over each face (u from left to right seen from outside).
std::string CubeText(const char* texture, bool normals = true) {
    // Each face lists its own four corners, so the 24 vertices hold every corner position three
    // times; the face list then takes them four at a time.
    std::string s =
        "Mesh Cube {\n 24;\n"
        // front (z = -1), seen from -z
        " -1.0;-1.0;-1.0;, -1.0;1.0;-1.0;, 1.0;1.0;-1.0;, 1.0;-1.0;-1.0;,\n"
        // back (z = 1)
        " 1.0;-1.0;1.0;, 1.0;1.0;1.0;, -1.0;1.0;1.0;, -1.0;-1.0;1.0;,\n"
        // left (x = -1)
        " -1.0;-1.0;1.0;, -1.0;1.0;1.0;, -1.0;1.0;-1.0;, -1.0;-1.0;-1.0;,\n"
        // right (x = 1)
        " 1.0;-1.0;-1.0;, 1.0;1.0;-1.0;, 1.0;1.0;1.0;, 1.0;-1.0;1.0;,\n"
        // top (y = 1)
        " -1.0;1.0;-1.0;, -1.0;1.0;1.0;, 1.0;1.0;1.0;, 1.0;1.0;-1.0;,\n"
        // bottom (y = -1)
        " -1.0;-1.0;1.0;, -1.0;-1.0;-1.0;, 1.0;-1.0;-1.0;, 1.0;-1.0;1.0;;\n"
        " 6;\n 4;0,1,2,3;, 4;4,5,6,7;, 4;8,9,10,11;, 4;12,13,14,15;, 4;16,17,18,19;, "
        "4;20,21,22,23;;\n";
    // Six normals, one per face in the order the faces are listed, each face indexing its own
    // normal four times.
    if (normals)
        s += " MeshNormals { 6; 0.0;0.0;-1.0;, 0.0;0.0;1.0;, -1.0;0.0;0.0;, 1.0;0.0;0.0;, "
             "0.0;1.0;0.0;, 0.0;-1.0;0.0;; 6; 4;0,0,0,0;, 4;1,1,1,1;, 4;2,2,2,2;, 4;3,3,3,3;, "
             "4;4,4,4,4;, 4;5,5,5,5;; }\n";
    s += " MeshTextureCoords { 24;";
    for (int i = 0; i < 24; ++i)
        s += i % 4 == 0   ? " 0.0;1.0;,"
             : i % 4 == 1 ? " 0.0;0.0;,"
             : i % 4 == 2 ? " 1.0;0.0;,"
                          : " 1.0;1.0;,";
    // One material for all six faces (face list "0"), white, textured only when a texture name is
    // given.
    s +=
        " }\n MeshMaterialList { 1; 1; 0;\n" + MaterialText("1.0;1.0;1.0;1.0", texture) + " }\n}\n";
    return s;
}

// Locks the whole first vertex buffer read-only (offset and size 0), copies vertexCount vertices
// out and unlocks, so the buffer must hold at least that many MeshVertex entries.
std::vector<MeshVertex> PartVertices(const MeshPart* part) {
    void* data = nullptr;
    part->vertexBuffers[0]->Lock(0, 0, &data, D3DLOCK_READONLY);
    const auto* v = static_cast<const MeshVertex*>(data);
    std::vector<MeshVertex> out(v, v + part->vertexCount);
    part->vertexBuffers[0]->Unlock();
    return out;
}

// Same as PartVertices for the part's 16-bit index buffer, copying indexCount indices.
std::vector<std::uint16_t> PartIndices(const MeshPart* part) {
    void* data = nullptr;
    part->indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY);
    const auto* i = static_cast<const std::uint16_t*>(data);
    std::vector<std::uint16_t> out(i, i + part->indexCount);
    part->indexBuffer->Unlock();
    return out;
}

class XModelTest : public Scene3DTest {
  protected:
    // Loads with flag 0 and expects a nonzero handle; the handle goes to the caller only when
    // asked for, and the object is looked up by that handle.
    MeshObject* Load(const std::string& path, int* handle = nullptr) {
        const int h = LoadModel(path.c_str(), 0);
        EXPECT_NE(h, 0);
        if (handle != nullptr) *handle = h;
        return FindMeshObject(h);
    }
};

TEST_F(XModelTest, ThreeMaterialsTwoSharingATextureShareOneLoadedTexture) {
    // Two uniform 2×2 bitmaps, so the parts can only share a texture through the file name, not
    // through the pixels.
    WriteFile("shared.bmp", Bmp24(2, 2, std::vector<std::uint32_t>(4, 0xFF00FF00u)));
    WriteFile("own.bmp", Bmp24(2, 2, std::vector<std::uint32_t>(4, 0xFFFF0000u)));
    // Materials 0 and 2 name the same file, and material 1 names the other.
    WriteText("three.x", XFile(ThreeQuads(MaterialText("1.0;0.0;0.0;1.0", "shared.bmp") +
                                          MaterialText("0.0;1.0;0.0;1.0", "own.bmp") +
                                          MaterialText("0.0;0.0;1.0;1.0", "shared.bmp")),
                               XForm::Text));
    int handle = 0;
    MeshObject* o = Load("three.x", &handle);
    ASSERT_EQ(o->parts.size(), 3u);
    // Parts follow the material order of the file, ambient copied from diffuse.
    const float expected[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        const D3DMATERIAL9& m = o->parts[i]->material;
        EXPECT_EQ(m.Diffuse.r, expected[i][0]);
        EXPECT_EQ(m.Diffuse.g, expected[i][1]);
        EXPECT_EQ(m.Diffuse.b, expected[i][2]);
        EXPECT_EQ(m.Ambient.g, m.Diffuse.g);
        EXPECT_EQ(m.Power, 8.0f);
        EXPECT_EQ(m.Specular.r, 0.5f);
        EXPECT_EQ(o->parts[i]->textureCount, 1u);
    }
    IDirect3DTexture9* shared = o->parts[0]->textures[0];
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(o->parts[2]->textures[0], shared);
    EXPECT_NE(o->parts[1]->textures[0], shared);
    // Two references on the shared texture, one for each part that uses it.
    EXPECT_EQ(TextureRefCount(shared), 2);
    EXPECT_EQ(TextureRefCount(o->parts[1]->textures[0]), 1);
    // The cache holds one entry per distinct file name, not one per material.
    EXPECT_EQ(CachedTextureCount(), 2);
    // A second copy of the model takes references on the same two textures.
    int second = 0;
    Load("three.x", &second);
    // Four references now: two parts in each of the two loaded copies.
    EXPECT_EQ(TextureRefCount(shared), 4);
    FreeObject(handle);
    EXPECT_EQ(TextureRefCount(shared), 2);
    FreeObject(second);
    // Freeing the last model that used them empties the texture cache.
    EXPECT_EQ(CachedTextureCount(), 0);
}

// A face naming a material past the list gets the default white material after the list's own;
// the model loads whole, and the log says which face once.
TEST_F(XModelTest, FacesNamingAMaterialPastTheListGetTheDefaultMaterial) {
    // Faces use materials 0, 7 and 9, though only two materials are written.
    std::string quads = ThreeQuads(
        MaterialText("1.0;0.0;0.0;1.0", nullptr) + MaterialText("0.0;1.0;0.0;1.0", nullptr),
        "0,7,9");
    // Replaces the 21 characters "MeshMaterialList { 3;" so the list declares two materials,
    // making 7 and 9 out of range.
    quads.replace(quads.find("MeshMaterialList { 3;"), 21, "MeshMaterialList { 2;");
    WriteText("past.x", XFile(quads, XForm::Text));
    int handle = 0;
    MeshObject* o = Load("past.x", &handle);
    // The green material is used by no face, so it yields no part.
    ASSERT_EQ(o->parts.size(), 2u) << "the red quad and the two quads of the default material";
    EXPECT_EQ(o->parts[0]->material.Diffuse.r, 1.0f);
    EXPECT_EQ(o->parts[0]->material.Diffuse.g, 0.0f);
    const D3DMATERIAL9& white = o->parts[1]->material;
    EXPECT_EQ(white.Diffuse.r, 1.0f);
    EXPECT_EQ(white.Diffuse.g, 1.0f);
    EXPECT_EQ(white.Diffuse.b, 1.0f);
    // Two quads of two triangles each give 2 × 2 × 3 = 12 indices.
    EXPECT_EQ(o->parts[1]->indexCount, 12u);
    const std::string log = ReadText("debug.log");
    EXPECT_EQ(log.find("cannot load past.x"), std::string::npos) << log;
    const std::size_t line = log.find("LoadModel : past.x (face 1 uses material 7 of 2");
    EXPECT_NE(line, std::string::npos) << log;
    // The search starts one character past the first match, so a second line about face 2
    // (material 9) would be found here.
    EXPECT_EQ(log.find("LoadModel : past.x", line + 1), std::string::npos) << "one line: " << log;
}

TEST_F(XModelTest, AnyTexelBelowFullAlphaMarksItsPartsTransparent) {
    // Sixteen opaque grey texels; the copy lowers the alpha of a single texel to 0xFE.
    std::vector<std::uint32_t> picture(16, 0xFF808080u);
    std::vector<std::uint32_t> almost = picture;
    almost[13] = 0xFE808080u;
    const struct {
        const char* file;
        test_support::Bytes bytes;
        std::uint8_t transparent;
    } cases[] = {
        {"alpha254.png", Png(4, 4, almost), 1},
        {"noalpha.bmp", Bmp24(4, 4, almost), 0},  // the same picture without an alpha channel
        {"opaque.png", Png(4, 4, picture), 0},
    };
    for (const auto& c : cases) {
        WriteFile(c.file, c.bytes);
        const std::string model = std::string(c.file) + ".x";
        // Materials 0 and 2 carry the texture and material 1 does not; the faces use 0, 1, 0, so
        // material 2 goes unused.
        WriteText(model, XFile(ThreeQuads(MaterialText("1.0;1.0;1.0;1.0", c.file) +
                                              MaterialText("1.0;1.0;1.0;1.0", nullptr) +
                                              MaterialText("1.0;1.0;1.0;1.0", c.file),
                                          "0,1,0"),
                               XForm::Text));
        MeshObject* o = Load(model);
        ASSERT_EQ(o->parts.size(), 2u) << c.file;
        EXPECT_EQ(o->parts[0]->transparent, c.transparent) << c.file;
        EXPECT_EQ(o->parts[1]->transparent, 0) << c.file << ": the untextured part";
        // The third material is never used: its reference went back.
        EXPECT_EQ(TextureRefCount(o->parts[0]->textures[0]), 1) << c.file;
    }
}

TEST_F(XModelTest, PartIndicesStartAtEachPartsFirstVertex) {
    // Faces of material 1, 0, 1: sorted into two parts of their own vertices.
    WriteText("rebased.x", XFile(ThreeQuads(MaterialText("1.0;0.0;0.0;1.0", nullptr) +
                                                MaterialText("0.0;1.0;0.0;1.0", nullptr) +
                                                MaterialText("0.0;0.0;1.0;1.0", nullptr),
                                            "1,0,1"),
                                 XForm::Text));
    MeshObject* o = Load("rebased.x");
    ASSERT_EQ(o->parts.size(), 2u);
    const struct {
        std::uint32_t vertices;
        float minX, maxX;
    } parts[] = {{4, 1, 2}, {8, 0, 3}};
    for (int p = 0; p < 2; ++p) {
        const MeshPart* part = o->parts[p];
        EXPECT_EQ(part->vertexCount, parts[p].vertices);
        // Each quad's 4 vertices become 2 triangles, so the triangle count is half the vertex
        // count: 4 → 2 and 8 → 4.
        EXPECT_EQ(part->primitiveCount, parts[p].vertices / 2);
        EXPECT_EQ(part->primitiveType, D3DPT_TRIANGLELIST);
        const auto indices = PartIndices(part);
        ASSERT_EQ(indices.size(), part->primitiveCount * 3);
        // The smallest index 0 and the largest vertices − 1 show the indices were rebased to the
        // part's own vertex range, not left at the mesh's 4..11.
        EXPECT_EQ(*std::min_element(indices.begin(), indices.end()), 0);
        EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), parts[p].vertices - 1);
        float lo = 1e9f, hi = -1e9f;
        for (const MeshVertex& v : PartVertices(part)) {
            lo = std::min(lo, v.x), hi = std::max(hi, v.x);
            // The second texture coordinate set repeats the first.
            EXPECT_EQ(v.u2, v.u);
            EXPECT_EQ(v.v2, v.v);
        }
        EXPECT_EQ(lo, parts[p].minX);
        EXPECT_EQ(hi, parts[p].maxX);
    }
    EXPECT_EQ(o->parts[0]->material.Diffuse.r, 1.0f);  // material 0, used by the middle quad
    EXPECT_EQ(o->parts[1]->material.Diffuse.g, 1.0f);
    EXPECT_NEAR(o->radius, std::sqrt(10.0f), 1e-5f);  // the corner (3, 1, 0)
}

TEST_F(XModelTest, EveryFormOfTheFileGivesTheSameModel) {
    const std::string body = CubeText(nullptr);
    const XForm forms[] = {XForm::Text, XForm::Binary32, XForm::Binary64, XForm::TextZip,
                           XForm::BinaryZip};
    for (XForm form : forms) {
        // The enum value goes into the file name, so each form is written to its own file.
        const std::string name = "cube" + std::to_string(static_cast<int>(form)) + ".x";
        WriteText(name, XFile(body, form));
        MeshObject* o = Load(name);
        ASSERT_EQ(o->parts.size(), 1u) << name;
        EXPECT_EQ(o->parts[0]->vertexCount, 24u) << name;
        // Six quads give 12 triangles.
        EXPECT_EQ(o->parts[0]->primitiveCount, 12u) << name;
        // The corner (1, 1, 1) lies √3 from the centre.
        EXPECT_NEAR(o->radius, std::sqrt(3.0f), 1e-6f) << name;
    }
}

TEST_F(XModelTest, FramesPlaceTheirMeshesAsOneModel) {
    // Two triangles: one in a frame moved by (10, 0, 0), one in a frame scaled by 2 inside a
    // frame moved by (0, 5, 0); the scale applies first. A name may start like a number.
    const std::string tri = " Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }\n";
    // Each matrix is written row by row with the translation in the last row, e.g. 10,0,0 moves
    // the first frame along x.
    const std::string body =
        "Frame 1_A { FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, "
        "10.0,0.0,0.0,1.0;; }\n" +
        tri +
        "}\n"
        "Frame B { FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, "
        "0.0,5.0,0.0,1.0;; }\n Frame C { FrameTransformMatrix { 2.0,0.0,0.0,0.0, 0.0,2.0,0.0,0.0, "
        "0.0,0.0,2.0,0.0, 0.0,0.0,0.0,1.0;; }\n" +
        tri + " }\n}\n";
    WriteText("frames.x", XFile(body, XForm::Text));
    MeshObject* o = Load("frames.x");
    ASSERT_EQ(o->parts.size(), 2u);  // each mesh brings its own (white) material
    // The first triangle is moved by 10 in x; in the second, (1, 0) is scaled to (2, 0) before the
    // move by 5 in y gives (2, 5), and (0, 1) becomes (0, 7).
    const float expected[2][3][2] = {{{10, 0}, {11, 0}, {10, 1}}, {{0, 5}, {2, 5}, {0, 7}}};
    for (int p = 0; p < 2; ++p) {
        const auto v = PartVertices(o->parts[p]);
        ASSERT_EQ(v.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(v[k].x, expected[p][k][0]) << p << "," << k;
            EXPECT_EQ(v[k].y, expected[p][k][1]) << p << "," << k;
        }
        // The triangles have no material list, so each part gets the white default material.
        EXPECT_EQ(o->parts[p]->material.Diffuse.r, 1.0f);
    }
}

TEST_F(XModelTest, LoaderIsChosenBySubstringOfTheUpperCaseName) {
    const std::string cube = XFile(CubeText(nullptr), XForm::Text);
    const struct {
        const char* name;
        std::uint32_t parts;
        bool logged;  // LoadXFile ran and could not read the file
    } cases[] = {
        {"lower.x", 1, false},     {"UPPER.X", 1, false},
        {"model.xyz", 1, false},    // ".X" anywhere selects the .X reader
        {"model.3ds", 0, false},    // the .3DS reader reads nothing
        {"model.3ds.x", 0, false},  // ".3DS" is tested first
        {"model.md2", 0, false},    // the .MD2 reader reads nothing
        {"model.obj", 0, false},    // no reader
        {"missing.x", 0, true},
    };
    for (const auto& c : cases) {
        // missing.x is never written, so its load must fail and be logged.
        if (std::string(c.name) != "missing.x") WriteText(c.name, cube);
        int handle = 0;
        MeshObject* o = Load(c.name, &handle);
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_EQ(o->parts.size(), c.parts) << c.name;
        // The object keeps the name it was loaded under even when no part was read.
        EXPECT_STREQ(GetObjectName(handle).CStr(), c.name);
        const bool logged =
            ReadText("debug.log").find(std::string("cannot load ") + c.name) != std::string::npos;
        EXPECT_EQ(logged, c.logged) << c.name;
    }
}

TEST_F(XModelTest, ModelWithoutNormalsGetsThemFromItsFaces) {
    WriteText("plain.x", XFile(CubeText(nullptr, false), XForm::Text));
    MeshObject* o = Load("plain.x");
    ASSERT_EQ(o->parts.size(), 1u);
    // The cube's corners are shared by three faces: the angle-weighted average points out of
    // the corner.
    const float c = 1.0f / std::sqrt(3.0f);
    for (const MeshVertex& v : PartVertices(o->parts[0])) {
        EXPECT_NEAR(v.nx, v.x * c, 1e-5f);
        EXPECT_NEAR(v.ny, v.y * c, 1e-5f);
        EXPECT_NEAR(v.nz, v.z * c, 1e-5f);
    }
}

TEST_F(XModelTest, ModelWithoutNormalsIsDrawnLit) {
    // One quad facing the camera, no normals in the file.
    const std::string body =
        "Mesh { 4; -1.0;-1.0;0.0;, -1.0;1.0;0.0;, 1.0;1.0;0.0;, 1.0;-1.0;0.0;; 1; 4;0,1,2,3;;\n"
        " MeshMaterialList { 1; 1; 0; " +
        MaterialText("1.0;1.0;1.0;1.0", nullptr) + " } }\n";
    WriteText("quad.x", XFile(body, XForm::Text));
    StartScene();
    SetAmbientLight(0, 0, 0);
    const int light = CreateDirectionalLight();
    SetLightColor(light, 255, 255, 255);
    SetObjectPosition(light, 0, 0, 1);  // shining along +z, onto the quad's front
    int quad = 0;
    Load("quad.x", &quad);
    SetObjectPosition(quad, 0, 0, 5);
    UpdateScene3D();
    DrawObject(quad, 1);
    ReadBack();
    // Zero ambient light and a white material, so full white at the centre can come only from the
    // directional light on the computed normal.
    EXPECT_EQ(At(320, 240) & 0xFFFFFF, 0xFFFFFFu);
    // A pixel outside the quad stays black.
    EXPECT_EQ(At(20, 20) & 0xFFFFFF, 0u);
}

TEST_F(XModelTest, CubeModelShowsItsTextureAndLighting) {
    std::vector<std::uint32_t> halves(64);
    // Columns 0–3 of each row are red and columns 4–7 blue, so the left half of the picture is red
    // and the right half blue.
    for (int i = 0; i < 64; ++i) halves[i] = i % 8 < 4 ? 0xFFFF0000u : 0xFF0000FFu;
    std::filesystem::create_directories("models");
    WriteFile("models/halves.bmp", Bmp24(8, 8, halves));
    WriteText("models/cube.x", XFile(CubeText("halves.bmp"), XForm::BinaryZip));
    const struct {
        D3DVECTOR direction;
        int level;  // expected brightness of the front face, 0..255
    } lights[] = {{{0, 0, 1}, 255}, {{0, 0, -1}, 0}, {{1, 0, 1}, 180}};
    for (const auto& l : lights) {
        StartScene();
        SetAmbientLight(0, 0, 0);
        const int light = CreateDirectionalLight();
        SetLightColor(light, 255, 255, 255);
        SetObjectPosition(light, l.direction.x, l.direction.y, l.direction.z);
        int cube = 0;
        Load("models/cube.x", &cube);  // the texture is found beside the model
        SetObjectPosition(cube, 0, 0, 6);
        UpdateScene3D();
        DrawObject(cube, 0);
        ReadBack();
        // Forty pixels left of the centre shows the red half and forty pixels right shows the blue
        // half, each at the expected light level with the other channel at zero.
        EXPECT_NEAR(Red(At(320 - 40, 240)), l.level, 2);
        EXPECT_EQ(Blue(At(320 - 40, 240)), 0);
        EXPECT_NEAR(Blue(At(320 + 40, 240)), l.level, 2);
        EXPECT_EQ(Red(At(320 + 40, 240)), 0);
        EXPECT_EQ(At(5, 5) & 0xFFFFFF, 0u);
        // The device is shut down and the mode set again, so each light direction starts on a new
        // device and a new scene.
        ShutdownDevice();
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    }
}

TEST_F(XModelTest, TexturePathReplacesTheModelsDirectory) {
    std::filesystem::create_directories("art");
    std::filesystem::create_directories("meshes");
    WriteFile("art/skin.bmp", Bmp24(2, 2, std::vector<std::uint32_t>(4, 0xFF00FF00u)));
    WriteText("meshes/cube.x", XFile(CubeText("skin.bmp"), XForm::Text));
    // The texture path takes the place of the model's own directory, so "skin.bmp" is looked for
    // as art/skin.bmp and not meshes/skin.bmp.
    SetTexturePath("art/");
    MeshObject* o = Load("meshes/cube.x");
    ASSERT_EQ(o->parts.size(), 1u);
    EXPECT_NE(o->parts[0]->textures[0], nullptr);
}

TEST_F(XModelTest, MissingTextureKeepsThePartsAndIsLogged) {
    WriteText("bare.x", XFile(CubeText("nowhere.bmp"), XForm::Text));
    MeshObject* o = Load("bare.x");
    ASSERT_EQ(o->parts.size(), 1u);
    // The part stays with a null texture and a texture count of 0.
    EXPECT_EQ(o->parts[0]->textures[0], nullptr);
    EXPECT_EQ(o->parts[0]->textureCount, 0u);
    EXPECT_NE(ReadText("debug.log").find("cannot load texture nowhere.bmp of bare.x"),
              std::string::npos);
}

TEST_F(XModelTest, BrokenAndHostileFilesKeepTheHandleWithoutParts) {
    const std::string cube = XFile(CubeText(nullptr), XForm::Text);
    std::string nested;
    // Eighty nested frames around the cube go past the nesting limit of 64 named in the expected
    // reason.
    for (int i = 0; i < 80; ++i) nested += "Frame {";
    nested += CubeText(nullptr) + std::string(80, '}');
    const std::string bin = XFile(CubeText(nullptr), XForm::Binary32);
    std::string garbled = bin;
    // From byte 40 on, every seventh byte of the binary file is overwritten with the same value.
    for (std::size_t i = 40; i < garbled.size(); i += 7) garbled[i] = static_cast<char>(0xA5);
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty.x", "", "no .X header"},
        {"truncated.x", cube.substr(0, cube.size() / 2), "end"},
        {"shortbin.x", bin.substr(0, bin.size() - 30), "end"},
        {"garbled.x", garbled, ""},
        {"bigcount.x", XFile("Mesh { 4000000000; 0.0;0.0;0.0;; 1; 3;0,0,0;; }", XForm::Text),
         "counts 4000000000 vertices but holds fewer"},
        {"badindex.x",
         XFile("Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,7;; }", XForm::Text),
         "uses vertex 7 of 3"},
        {"badmaterial.x",
         XFile("Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;;"
               " MeshMaterialList { 1; 1; -4;; " +
                   MaterialText("1.0;1.0;1.0;1.0", nullptr) + " } }",
               XForm::Text),
         "uses material -4"},
        {"nested.x", XFile(nested, XForm::Text), "nested deeper than 64"},
        {"nofaces.x", XFile("Frame { }", XForm::Text), "holds no faces"},
        {"badzip.x", "xof 0303tzip0032" + std::string("\x10\0\0\0\x08\0\x09\0CKgarbage", 17),
         "inflate"},
    };
    for (const auto& c : cases) {
        WriteText(c.name, c.bytes);
        int handle = 0;
        MeshObject* o = Load(c.name, &handle);
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_EQ(o->parts.size(), 0u) << c.name;
        const std::string log = ReadText("debug.log");
        const std::size_t line = log.find(std::string("LoadModel : cannot load ") + c.name);
        ASSERT_NE(line, std::string::npos) << c.name;
        // Only the text from the match up to the next newline is searched, so a reason logged for
        // another file cannot satisfy this case.
        EXPECT_NE(log.substr(line, log.find('\n', line) - line).find(c.reason), std::string::npos)
            << c.name << ": " << log.substr(line, 200);
        // Drawing a handle with no parts must go through without drawing anything.
        DrawObject(handle, 1);  // nothing to draw, nothing drawn
    }
}

TEST_F(XModelTest, ModelOverTheVertexLimitIsRefused) {
    // 65 536 distinct vertices in one mesh.
    std::string body = "Mesh { 65538;";
    // Positions (i, 0, 0) make all 65 538 vertices distinct.
    for (int i = 0; i < 65538; ++i) body += " " + std::to_string(i) + ".0;0.0;0.0;,";
    body += "; 21846;";
    // Face f uses vertices 3f to 3f + 2, so the 21 846 faces use each of the 65 538 vertices
    // exactly once, more than 16-bit indices can address.
    for (int f = 0; f < 21846; ++f)
        body += " 3;" + std::to_string(3 * f) + "," + std::to_string(3 * f + 1) + "," +
                std::to_string(3 * f + 2) + ";,";
    body += "; }";
    WriteText("huge.x", XFile(body, XForm::Text));
    MeshObject* o = Load("huge.x");
    EXPECT_EQ(o->parts.size(), 0u);
    EXPECT_NE(ReadText("debug.log").find("huge.x (more than 65535 vertices)"), std::string::npos);
}

// Every .X model of the library's test set loads with parts and a plausible radius.
TEST_F(XModelTest, LibraryTestModelsLoad) {
    const std::filesystem::path dir = "/usr/share/assimp/models/X";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << "assimp-testmodels is not installed";
    int models = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string path = entry.path().string();
        std::string extension = entry.path().extension().string();
        // Only .x and .X files are loaded; other files in the directory are skipped.
        if (extension != ".x" && extension != ".X") continue;  // textures and notes beside them
        int handle = 0;
        MeshObject* o = Load(path, &handle);
        ASSERT_NE(o, nullptr) << path;
        EXPECT_GT(o->parts.size(), 0u) << path;
        // The radius must be a finite number above zero.
        EXPECT_TRUE(std::isfinite(o->radius) && o->radius > 0) << path << ": " << o->radius;
        FreeObject(handle);
        ++models;
    }
    EXPECT_GE(models, 9);
    // The set's one cube in the three forms, written by another tool, reads the same each time.
    std::vector<std::tuple<std::uint32_t, std::uint32_t, float>> cubes;
    for (const char* form : {"text", "binary", "compressed"}) {
        int handle = 0;
        MeshObject* o = Load((dir / ("test_cube_" + std::string(form) + ".x")).string(), &handle);
        ASSERT_GT(o->parts.size(), 0u) << form;
        std::uint32_t vertices = 0;
        for (std::uint32_t p = 0; p < o->parts.size(); ++p) vertices += o->parts[p]->vertexCount;
        cubes.emplace_back(o->parts.size(), vertices, o->radius);
        FreeObject(handle);
    }
    EXPECT_EQ(cubes[0], cubes[1]);
    EXPECT_EQ(cubes[0], cubes[2]);
    // The set's one broken .X file is refused with its handle kept.
    MeshObject* empty = Load("/usr/share/assimp/models/invalid/empty.x");
    EXPECT_EQ(empty->parts.size(), 0u);
}

}  // namespace
}  // namespace vemtrax
