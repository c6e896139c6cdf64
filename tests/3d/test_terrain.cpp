// Heightmap terrains on a real device behind a recording wrapper that can refuse buffers: heights
// from bitmaps written here, the wrap, segment tests, the leaves' vertices and the shared strip,
// culling through the active camera, failures of files and buffers, handles, and the drawn pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/3d/3d.h"
#include "engine/3d/mesh_part.h"
#include "engine/3d/terrain.h"
#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/render_state_internal.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/recording_device.h"
#include "tests/support/image_files.h"

namespace vemtrax {

void Register3DModule();

namespace {

using test_support::Bmp24;
using test_support::Bytes;
using test_support::WriteFile;

// Refuses index buffers, or every vertex buffer whose creation number (from 0) the rule picks.
class TerrainDevice final : public RecordingDevice {
  public:
    explicit TerrainDevice(IDirect3DDevice9* real) : RecordingDevice(real) {}
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, void* shared) override {
        if (failIndexBuffers) {
            *buffer = nullptr;
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        return RecordingDevice::CreateIndexBuffer(length, usage, format, pool, buffer, shared);
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, void* shared) override {
        if (failVertexBuffer && failVertexBuffer(vertexBuffers++)) {
            *buffer = nullptr;
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        return RecordingDevice::CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
    }

    bool failIndexBuffers = false;
    std::function<bool(int)> failVertexBuffer;
    int vertexBuffers = 0;

  private:
    ~TerrainDevice() override = default;
};

// A side × side 24-bit bitmap whose sample (i, j), row 0 lowest, has blue value(i, j) and other
// channels that must not be read.
Bytes SampleBitmap(int side, const std::function<int(int, int)>& value) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(side) * side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            argb[static_cast<std::size_t>((side - 1 - j) * side + i)] =
                0xFFAB3400u | static_cast<std::uint32_t>(value(i, j) & 0xFF);
    return Bmp24(side, side, argb);
}

// Leaves of a terrain's tree in order.
void CollectLeaves(const TerrainNode& node, std::vector<const TerrainNode*>* out) {
    if (node.leaf) {
        out->push_back(&node);
        return;
    }
    for (const auto& c : node.children)
        if (c != nullptr) CollectLeaves(*c, out);
}

std::vector<ColorVertex> LeafVertices(const TerrainNode& leaf) {
    std::vector<ColorVertex> out;
    void* p = nullptr;
    if (leaf.vertexBuffer == nullptr ||
        leaf.vertexBuffer->Lock(0, 0, &p, D3DLOCK_READONLY) != D3D_OK)
        return out;
    const auto* v = static_cast<const ColorVertex*>(p);
    out.assign(v, v + kTerrainLeafVertices);
    leaf.vertexBuffer->Unlock();
    return out;
}

std::string DebugLogText() {
    std::ifstream in("debug.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TerrainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
        Register3DModule();
        SetDeviceWrapperFactory([this](IDirect3DDevice9* real) {
            device = new TerrainDevice(real);
            return device;
        });
        ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
        device->clear();
    }
    void TearDown() override {
        ShutdownDevice();
        SetDeviceWrapperFactory({});
        EXPECT_EQ(GetTerrainTable(), nullptr) << "terrains end with the device";
    }

    // Indexed strip draws of one whole leaf each.
    int LeafDraws() const {
        int n = 0;
        for (const RecordedCall& c : device->draws())
            n += c.drawKind == DrawKind::IndexedPrimitive &&
                 c.primitiveType == D3DPT_TRIANGLESTRIP && c.primitiveCount == 572;
        return n;
    }

    TerrainDevice* device = nullptr;
};

// The ramp of the height tests: not linear across the grid's edge, so that the wrap shows.
int Ramp(int i, int j) {
    return (i * i + 2 * j + 7) % 256;
}

TEST_F(TerrainTest, HeightsAreTheFirstByteOfEachTexelInterpolatedBilinearly) {
    WriteFile("ramp.bmp", SampleBitmap(512, Ramp));
    const struct { float cellScale, heightScale; } scales[] = {{256, 0.5f}, {512, 2}};
    for (const auto& s : scales) {
        const int h = CreateTerrain("ramp.bmp", "white", s.cellScale, s.heightScale);
        ASSERT_NE(h, 0);
        const float c = s.cellScale / 256;  // world size of a cell
        auto at = [&](int i, int j) { return s.heightScale * static_cast<float>(Ramp(i, j)); };
        auto mix = [&](int i0, int j0, int i1, int j1, float tx, float tz) {
            return ((1 - tx) * at(i0, j0) + tx * at(i1, j0)) * (1 - tz) +
                   tz * ((1 - tx) * at(i0, j1) + tx * at(i1, j1));
        };
        const struct {
            float x, z;  // in cells from the centre
            float expected;
        } cases[] = {
            {0, 0, at(256, 256)},
            {10, 5, at(266, 261)},
            {-100, -50, at(156, 206)},
            {10.25f, 5.5f, mix(266, 261, 267, 262, 0.25f, 0.5f)},
            {-100.5f, -49.75f, mix(155, 206, 156, 207, 0.5f, 0.25f)},
            // Just beyond the last sample the height runs towards the first column or row.
            {255.5f, 0, mix(511, 256, 0, 256, 0.5f, 0)},
            {0, 255.25f, mix(256, 511, 256, 0, 0, 0.25f)},
            {255.5f, 255.5f, mix(511, 511, 0, 0, 0.5f, 0.5f)},
            // And before the first one from the last: the wrap goes both ways.
            {-256.5f, 0, mix(511, 256, 0, 256, 0.5f, 0)},
            {0, -256.75f, mix(256, 511, 256, 0, 0, 0.25f)},
            // A whole grid further on reads the same.
            {10.25f + 512, 5.5f - 1024, mix(266, 261, 267, 262, 0.25f, 0.5f)},
        };
        for (const auto& k : cases)
            EXPECT_NEAR(GetTerrainHeight(h, k.x * c, k.z * c), k.expected, 1e-3f)
                << k.x << ", " << k.z << " at cell scale " << s.cellScale;
        DeleteTerrain(h);
    }
}

TEST_F(TerrainTest, PointsOutsideAnyNumberHaveHeightZero) {
    WriteFile("ramp.bmp", SampleBitmap(512, Ramp));
    const int h = CreateTerrain("ramp.bmp", "white", 256, 1);
    const float inf = INFINITY;
    for (float x : {inf, -inf, NAN}) {
        EXPECT_EQ(GetTerrainHeight(h, x, 0), 0.0f);
        EXPECT_EQ(GetTerrainHeight(h, 0, x), 0.0f);
    }
    EXPECT_TRUE(std::isfinite(GetTerrainHeight(h, 3e38f, -3e38f)));
}

TEST_F(TerrainTest, LeavesHoldTheGridWithItsTextureCoordinatesAndLightMap) {
    WriteFile("ramp.bmp", SampleBitmap(512, Ramp));
    WriteFile("light.bmp", SampleBitmap(256, [](int i, int j) { return (i + 3 * j) & 255; }));
    const int h = CreateTerrain("ramp.bmp", "light.bmp", 128, 0.25f);
    const Terrain* t = FindTerrain(h);
    ASSERT_NE(t, nullptr);
    std::vector<const TerrainNode*> leaves;
    CollectLeaves(*t->root, &leaves);
    ASSERT_EQ(leaves.size(), 1024u);
    const float cell = 0.5f;
    // The first leaf is the (−x, +z) corner's; x0 and z0 of every leaf are multiples of 16.
    EXPECT_EQ(leaves[0]->x0, 0);
    EXPECT_EQ(leaves[0]->z0, 496);
    for (const TerrainNode* leaf : {leaves[0], leaves[5], leaves[700], leaves[1023]}) {
        const std::vector<ColorVertex> v = LeafVertices(*leaf);
        ASSERT_EQ(v.size(), 289u);
        for (int q : {0, 7, 16}) {
            for (int r : {0, 9, 16}) {
                const ColorVertex& p = v[static_cast<std::size_t>(q * 17 + r)];
                const int i = leaf->x0 + r, j = leaf->z0 + q;
                EXPECT_FLOAT_EQ(p.x, (i - 256) * cell);
                EXPECT_FLOAT_EQ(p.z, (j - 256) * cell);
                EXPECT_FLOAT_EQ(p.y, 0.25f * static_cast<float>(Ramp(i & 511, j & 511)));
                EXPECT_FLOAT_EQ(p.u, i / 512.0f);
                EXPECT_FLOAT_EQ(p.v, (512 - j) / 512.0f);
                EXPECT_FLOAT_EQ(p.u2, 90 * p.u);
                EXPECT_FLOAT_EQ(p.v2, 90 * p.v);
                // The light map is indexed with the low eight bits of the sample.
                const auto l = static_cast<std::uint32_t>(((i & 255) + 3 * (j & 255)) & 255);
                EXPECT_EQ(p.diffuse, 0xFF000000u | l << 16 | l << 8 | l) << i << ", " << j;
            }
        }
    }
}

TEST_F(TerrainTest, EveryLeafReadsTheSamplesUnderItsVerticesAtAnyCellScale) {
    WriteFile("ramp.bmp", SampleBitmap(512, Ramp));
    // Scales whose cell size is inexact in binary: a leaf centre divided by it can fall just
    // short of the whole number of cells it stands for.
    for (float scale : {0.3f, 33.3f, 123.456f, 200.0f}) {
        const int h = CreateTerrain("ramp.bmp", "white", scale, 1);
        const Terrain* t = FindTerrain(h);
        std::vector<const TerrainNode*> leaves;
        CollectLeaves(*t->root, &leaves);
        ASSERT_EQ(leaves.size(), 1024u);
        int misplaced = 0;
        for (const TerrainNode* leaf : leaves) {
            const std::vector<ColorVertex> v = LeafVertices(*leaf);
            ASSERT_EQ(v.size(), 289u);
            const ColorVertex& corner = v[0];
            const double column = corner.x / t->cellSize + 256, row = corner.z / t->cellSize + 256;
            misplaced += std::fabs(column - leaf->x0) > 1e-2 || std::fabs(row - leaf->z0) > 1e-2 ||
                         corner.y != static_cast<float>(Ramp(leaf->x0, leaf->z0));
        }
        EXPECT_EQ(misplaced, 0) << scale;
        DeleteTerrain(h);
    }
}

TEST_F(TerrainTest, WhiteMeansNoLightMapAndAFlatTerrainIsFlat) {
    // A file named "white" exists, but is never read.
    WriteFile("white", SampleBitmap(256, [](int, int) { return 10; }));
    WriteFile("ramp.bmp", SampleBitmap(512, Ramp));
    const int hills = CreateTerrain("ramp.bmp", "white", 256, 1);
    const int flat = CreateFlatTerrain(256, 99);
    for (int h : {hills, flat}) {
        std::vector<const TerrainNode*> leaves;
        CollectLeaves(*FindTerrain(h)->root, &leaves);
        ASSERT_EQ(leaves.size(), 1024u);
        for (const TerrainNode* leaf : leaves) {
            const std::vector<ColorVertex> v = LeafVertices(*leaf);
            ASSERT_EQ(v.size(), 289u);
            for (const ColorVertex& p : v) {
                ASSERT_EQ(p.diffuse, 0xFFFFFFFFu);
                if (h == flat) {
                    ASSERT_EQ(p.y, 0.0f);
                }
            }
        }
    }
    for (float x : {0.0f, 17.3f, -250.0f, 400.0f})
        EXPECT_EQ(GetTerrainHeight(flat, x, -x / 3), 0.0f);
    EXPECT_EQ(FindTerrain(flat)->root->height, 512.0f);
    EXPECT_EQ(FindTerrain(hills)->root->height, 512.0f);
    EXPECT_EQ(DebugLogText().find("white"), std::string::npos);
}

TEST_F(TerrainTest, OneStripOf574IndicesAndOneTriangleListServeEveryLeaf) {
    const std::vector<std::uint16_t> strip = TerrainStripIndices();
    ASSERT_EQ(strip.size(), 574u);
    const std::vector<std::uint16_t> start = {0, 17, 1, 18, 2, 19};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), strip.begin()));
    // Row 0 ends with 16, 33; two degenerate indices join it to row 1, which starts 17, 34.
    const std::vector<std::uint16_t> joint = {16, 33, 33, 17, 17, 34};
    EXPECT_TRUE(std::equal(joint.begin(), joint.end(), strip.begin() + 32));
    EXPECT_EQ(strip[572], 271);
    EXPECT_EQ(strip[573], 288);

    const std::vector<std::uint16_t> hits = TerrainHitIndices();
    ASSERT_EQ(hits.size(), 1536u);
    const std::vector<std::uint16_t> firstCell = {1, 0, 17, 1, 17, 18};
    EXPECT_TRUE(std::equal(firstCell.begin(), firstCell.end(), hits.begin()));
    const std::vector<std::uint16_t> lastCell = {271, 270, 287, 271, 287, 288};
    EXPECT_TRUE(std::equal(lastCell.begin(), lastCell.end(), hits.end() - 6));

    // The terrain's index buffer holds the strip.
    const int h = CreateFlatTerrain(64, 0);
    IDirect3DIndexBuffer9* buffer = FindTerrain(h)->indexBuffer.Get();
    ASSERT_NE(buffer, nullptr);
    void* p = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
    EXPECT_TRUE(std::equal(strip.begin(), strip.end(), static_cast<const std::uint16_t*>(p)));
    buffer->Unlock();
}

// A hill of height 100 at the centre falling by 2 per cell, on ground of height 0; cell size 1.
int Hill(int i, int j) {
    const double d = std::hypot(i - 256, j - 256);
    return d < 50 ? static_cast<int>(200 - 4 * d) : 0;
}

TEST_F(TerrainTest, SegmentsHitTheHillAndMissAboveIt) {
    WriteFile("hill.bmp", SampleBitmap(512, Hill));
    // Every leaf with its vertex buffer, and every leaf without one (the test from the heights).
    for (bool buffers : {true, false}) {
        device->failVertexBuffer = [buffers](int) { return !buffers; };
        const int h = CreateTerrain("hill.bmp", "white", 256, 0.5f);
        ASSERT_NE(h, 0);
        const struct {
            D3DVECTOR p1, p2;
            bool hits;
        } cases[] = {
            {{-40, 50, 0.3f}, {40, 50, 0.3f}, true},       // through the hill's flank
            {{0.2f, 200, 0.1f}, {0.2f, -10, 0.1f}, true},  // down onto the top
            {{-40, 101, 0.3f}, {40, 101, 0.3f}, false},    // just above the top
            {{-40, 150, 5}, {40, 150, 5}, false},
            {{100.5f, 5, 100.5f}, {120.5f, 1, 90.5f}, false},   // above the plain
            {{100.5f, 5, 100.5f}, {100.5f, -5, 100.5f}, true},  // into the plain
            {{0.2f, 98, 0.1f}, {0.2f, 80, 0.1f}, false},        // inside the hill
        };
        for (const auto& k : cases)
            EXPECT_EQ(TerrainHitsSegment(h, k.p1, k.p2), k.hits)
                << k.p1.x << "," << k.p1.y << "," << k.p1.z << " buffers " << buffers;
        DeleteTerrain(h);
    }
}

TEST_F(TerrainTest, ANegativeHeightScaleDigsAValleyThatSegmentsStillHit) {
    WriteFile("hill.bmp", SampleBitmap(512, Hill));
    const int h = CreateTerrain("hill.bmp", "white", 256, -0.5f);
    EXPECT_FLOAT_EQ(GetTerrainHeight(h, 0, 0), -100);
    EXPECT_TRUE(TerrainHitsSegment(h, {0.2f, 10, 0.1f}, {0.2f, -200, 0.1f}));
    EXPECT_TRUE(TerrainHitsSegment(h, {-40, -50, 0.3f}, {40, -50, 0.3f}));
    EXPECT_FALSE(TerrainHitsSegment(h, {-40, -101, 0.3f}, {40, -101, 0.3f}));
}

TEST_F(TerrainTest, FlatTerrainSegmentsCrossingTheSurfaceStrictlyHit) {
    const int h = CreateFlatTerrain(256, 0);
    // A quarter of a cell away from the sample at (3, 5).
    const float x = 3.25f, z = 5.25f;
    const struct {
        D3DVECTOR p1, p2;
        bool hits;
    } cases[] = {
        {{x, 1, z}, {x, -1, z}, true},
        {{x, -1, z}, {x, 1, z}, true},
        {{x, 1, z}, {x, 0.5f, z}, false},
        {{x, 1, z}, {x, 0, z}, false},             // ending exactly on the surface
        {{x, 0, z}, {x + 1, 0, z + 0.5f}, false},  // lying in the plane
        {{x, 1, z}, {x + 0.5f, -1, z - 0.25f}, true},
        // Through a sample, the middle of a cell's edge, and the middle of its diagonal.
        {{3, 1, 5}, {3, -1, 5}, true},
        {{0, 1, 0}, {0, -1, 0}, true},
        {{3.5f, 1, 5}, {3.5f, -1, 5}, true},
        {{3.5f, 1, 5.5f}, {3.5f, -1, 5.5f}, true},
    };
    for (const auto& k : cases)
        EXPECT_EQ(TerrainHitsSegment(h, k.p1, k.p2), k.hits)
            << k.p1.x << "," << k.p1.y << "," << k.p1.z << " to " << k.p2.y;
}

// A vertical segment through a sample of a hilly map, a hair above to a hair below it, crosses
// the surface whatever the slope; so do ones through the middles of the cells' edges, near a
// sample and inside cells. The map is ImageMagick's plasma, so the slopes are not ours to choose.
TEST_F(TerrainTest, VerticalSegmentsThroughSamplesOfAHillyMapHit) {
    ASSERT_EQ(std::system("/usr/bin/convert -size 512x512 -seed 5 plasma:grey50-grey50 "
                          "-colorspace gray -blur 0x2 -type truecolor BMP3:hmap.bmp"),
              0);
    const int h = CreateTerrain("hmap.bmp", "white", 100, 0.05f);
    ASSERT_NE(h, 0);
    const float cell = 100 * kTerrainCellFactor;
    // Along a sample's row or column the bilinear height is the surface's, so those segments
    // reach only a hair past it; elsewhere in a cell the surface's triangles part from the
    // bilinear height, so the segment spans the cell's corners.
    const struct {
        const char* where;
        float di, dj;
    } offsets[] = {{"sample", 0, 0},       {"edge x", 0.5f, 0},
                   {"edge z", 0, 0.5f},    {"near a sample", 0, 0.003f},
                   {"centre", 0.5f, 0.5f}, {"inside", 0.25f, 0.75f}};
    bool hilly = false;
    for (const auto& o : offsets) {
        int misses = 0, tried = 0;
        for (int j = 200; j < 240; ++j)
            for (int i = 300; i < 340; ++i) {
                const float x0 = (static_cast<float>(i) - kTerrainHalfSize) * cell;
                const float z0 = (static_cast<float>(j) - kTerrainHalfSize) * cell;
                const float x = x0 + o.di * cell, z = z0 + o.dj * cell;
                float top = GetTerrainHeight(h, x, z), bottom = top;
                if (o.di != 0 && o.dj != 0)
                    for (float cx : {x0, x0 + cell})
                        for (float cz : {z0, z0 + cell}) {
                            top = std::max(top, GetTerrainHeight(h, cx, cz));
                            bottom = std::min(bottom, GetTerrainHeight(h, cx, cz));
                        }
                hilly = hilly || std::fabs(GetTerrainHeight(h, x0 + cell, z0) -
                                           GetTerrainHeight(h, x0, z0)) > 0.1f;
                ++tried;
                if (!TerrainHitsSegment(h, {x, top + 0.02f, z}, {x, bottom - 0.02f, z})) {
                    if (misses++ < 3)
                        ADD_FAILURE() << o.where << " (" << i << ", " << j << ") missed";
                }
            }
        EXPECT_EQ(misses, 0) << o.where << ": " << misses << " of " << tried << " missed";
    }
    EXPECT_TRUE(hilly) << "the map should have slopes";
    // Above and below the surface by more than the segment's reach: no crossing.
    const float x = (320 - kTerrainHalfSize) * cell, z = (220 - kTerrainHalfSize) * cell;
    const float y = GetTerrainHeight(h, x, z);
    EXPECT_FALSE(TerrainHitsSegment(h, {x, y + 0.05f, z}, {x, y + 0.01f, z}));
    EXPECT_FALSE(TerrainHitsSegment(h, {x, y - 0.01f, z}, {x, y - 0.05f, z}));
    DeleteTerrain(h);
}

TEST_F(TerrainTest, DrawsThePatchesInTheActiveCamerasView) {
    const int h = CreateFlatTerrain(256, 0);
    Setup3DView();
    device->clear();
    // No camera: nothing is culled.
    DrawTerrain(h);
    EXPECT_EQ(LeafDraws(), 1024);

    const int camera = CreateCamera();
    const struct {
        D3DVECTOR eye, at;
        int least, most;
    } cases[] = {
        {{0, 20, -300}, {0, 20, -400}, 0, 0},  // outside the terrain, looking away from it
        {{0, 20, -300}, {0, 0, 0}, 50, 1023},  // the same place, looking at it
        {{0, 600, 0}, {0, 0, 0}, 100, 1024},   // high above, looking down
    };
    for (const auto& k : cases) {
        SetObjectPosition(camera, k.eye.x, k.eye.y, k.eye.z);
        PointObjectAt(camera, k.at.x, k.at.y, k.at.z);
        UpdateScene3D();
        device->clear();
        DrawTerrain(h);
        EXPECT_GE(LeafDraws(), k.least) << k.at.z;
        EXPECT_LE(LeafDraws(), k.most) << k.at.z;
        // Each draw is one leaf's strip: 289 vertices from index 0 with format 0x242.
        for (const RecordedCall& c : device->draws()) {
            EXPECT_EQ(c.fvf, kColorVertexFormat);
            EXPECT_EQ(c.startVertex, 0u);
        }
    }
}

TEST_F(TerrainTest, DrawSetsTwoModulatingStagesAndRestoresLighting) {
    const int h = CreateFlatTerrain(256, 0);
    Setup3DView();
    SetRenderStateCached(D3DRS_LIGHTING, 1);
    device->clear();
    DrawTerrain(h);
    EXPECT_EQ(device->renderStateValues(D3DRS_LIGHTING), (std::vector<DWORD>{0, 1}));
    std::vector<const RecordedCall*> textures;
    for (const RecordedCall& c : device->calls())
        if (c.kind == CallKind::SetTexture) textures.push_back(&c);
    ASSERT_EQ(textures.size(), 3u);
    EXPECT_EQ(textures[2]->stage, 1u);  // the detail stage is emptied afterwards
    EXPECT_EQ(textures[2]->object, nullptr);
    std::vector<DWORD> stage;
    DWORD value = 0;
    for (DWORD s = 0; s < 2; ++s) {
        for (auto type : {D3DTSS_TEXCOORDINDEX, D3DTSS_COLOROP, D3DTSS_COLORARG1}) {
            device->GetTextureStageState(s, type, &value);
            stage.push_back(value);
        }
    }
    EXPECT_EQ(stage, (std::vector<DWORD>{0, D3DTOP_MODULATE, D3DTA_TEXTURE, 1, D3DTOP_MODULATE,
                                         D3DTA_TEXTURE}));
    device->GetTextureStageState(0, D3DTSS_COLORARG2, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTA_DIFFUSE));
    device->GetTextureStageState(1, D3DTSS_COLORARG2, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTA_CURRENT));
}

TEST_F(TerrainTest, HeightFilesThatCannotBeReadGiveHeightZeroAndALogLine) {
    const Bytes good = SampleBitmap(512, [](int, int) { return 40; });
    Bytes deep = good;
    deep[28] = 32;
    Bytes packed = good;
    packed[30] = 1;
    const struct {
        const char* name;
        bool exists;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"missing.bmp", false, {}, "cannot be opened"},
        {"short.bmp", true, Bytes(good.begin(), good.end() - 1), "too short"},
        {"small.bmp", true, SampleBitmap(256, [](int, int) { return 40; }), "too short"},
        {"header.bmp", true, Bytes(good.begin(), good.begin() + 20), "too short"},
        {"deep.bmp", true, deep, "not 24 bits per pixel"},
        {"packed.bmp", true, packed, "compressed"},
        {"text.bmp", true, Bytes(900000, 'x'), "not a bitmap"},
        {"empty.bmp", true, Bytes{}, "not a bitmap"},
    };
    for (const auto& k : cases) {
        if (k.exists) WriteFile(k.name, k.bytes);
        const int h = CreateTerrain(k.name, "white", 256, 1);
        ASSERT_NE(h, 0) << k.name;
        for (float x : {0.0f, 100.5f, -200.0f}) EXPECT_EQ(GetTerrainHeight(h, x, x), 0.0f);
        EXPECT_TRUE(TerrainHitsSegment(h, {1.25f, 1, 1.25f}, {1.25f, -1, 1.25f})) << k.name;
        const std::string line = std::string("CreateTerrain : cannot read height file ") + k.name +
                                 " (" + k.reason + ")";
        EXPECT_NE(DebugLogText().find(line), std::string::npos) << line;
        DeleteTerrain(h);
    }
    // A light map that can't be read leaves the vertices white.
    WriteFile("good.bmp", good);
    const int h = CreateTerrain("good.bmp", "nolight.bmp", 256, 1);
    EXPECT_EQ(GetTerrainHeight(h, 0, 0), 40.0f);
    EXPECT_NE(DebugLogText().find("CreateTerrain : cannot read light map nolight.bmp"),
              std::string::npos);
    std::vector<const TerrainNode*> leaves;
    CollectLeaves(*FindTerrain(h)->root, &leaves);
    EXPECT_EQ(LeafVertices(*leaves[3])[5].diffuse, 0xFFFFFFFFu);
}

TEST_F(TerrainTest, FailedBuffersLeaveAUsableTerrainThatDrawsWhatItHas) {
    WriteFile("hill.bmp", SampleBitmap(512, Hill));
    Setup3DView();
    // No index buffer: nothing is drawn, heights and hit tests still work.
    device->failIndexBuffers = true;
    const int noStrip = CreateTerrain("hill.bmp", "white", 256, 0.5f);
    ASSERT_NE(noStrip, 0);
    EXPECT_EQ(FindTerrain(noStrip)->indexBuffer, nullptr);
    EXPECT_FLOAT_EQ(GetTerrainHeight(noStrip, 0, 0), 100);
    EXPECT_TRUE(TerrainHitsSegment(noStrip, {0.2f, 200, 0.1f}, {0.2f, -10, 0.1f}));
    device->clear();
    DrawTerrain(noStrip);
    EXPECT_EQ(device->draws().size(), 0u);
    EXPECT_NE(DebugLogText().find("CreateTerrain : cannot create index buffer"), std::string::npos);

    // Every third leaf without vertices: the others are drawn, none is taken for an inner node.
    device->failIndexBuffers = false;
    device->vertexBuffers = 0;
    device->failVertexBuffer = [](int n) { return n % 3 == 0; };
    const int holes = CreateTerrain("hill.bmp", "white", 256, 0.5f);
    std::vector<const TerrainNode*> leaves;
    CollectLeaves(*FindTerrain(holes)->root, &leaves);
    ASSERT_EQ(leaves.size(), 1024u);
    EXPECT_NE(leaves[1]->vertexBuffer, nullptr);
    device->clear();
    DrawTerrain(holes);
    EXPECT_EQ(LeafDraws(), 1024 - 342);
    // Leaf 510 (x from 16 to 32, z from 0 to 16 cells) has no buffer and lies on the hill's flank.
    const TerrainNode* bare = leaves[510];
    EXPECT_EQ(bare->vertexBuffer, nullptr);
    EXPECT_EQ(bare->x0, 272);
    EXPECT_EQ(bare->z0, 256);
    EXPECT_TRUE(TerrainHitsSegment(holes, {20.3f, 200, 5.2f}, {20.3f, -10, 5.2f}));
    EXPECT_FALSE(TerrainHitsSegment(holes, {17, 70, 5.2f}, {31, 70, 5.2f}));
    EXPECT_TRUE(TerrainHitsSegment(holes, {17, 60, 5.2f}, {31, 60, 5.2f}));
}

TEST_F(TerrainTest, HandlesAreReusedLowestFirstAndCheckedEverywhere) {
    EXPECT_EQ(GetTerrainTable(), nullptr);  // made on first use
    const int a = CreateFlatTerrain(16, 0), b = CreateFlatTerrain(16, 0),
              c = CreateFlatTerrain(16, 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    DeleteTerrain(b);
    EXPECT_EQ(FindTerrain(b), nullptr);
    EXPECT_EQ(CreateFlatTerrain(16, 0), 2);
    EXPECT_EQ(CreateFlatTerrain(16, 0), 4);
    EXPECT_EQ(GetTerrainTable()->Count(), 4);
    DeleteTerrain(4);
    for (int bad : {0, -1, 4, 5}) {
        device->clear();
        DrawTerrain(bad);
        SetTerrainTextures(bad, "x.bmp", "y.bmp");
        DeleteTerrain(bad);
        EXPECT_EQ(device->calls().size(), 0u) << bad;
        EXPECT_EQ(GetTerrainHeight(bad, 0, 0), 0.0f);
        EXPECT_FALSE(TerrainHitsSegment(bad, {0.25f, 1, 0.25f}, {0.25f, -1, 0.25f}));
    }
    // A new mode starts an empty table.
    ShutdownDevice();
    EXPECT_EQ(GetTerrainTable(), nullptr);
    ASSERT_EQ(SetGraphicMode(640, 480, 32, 2, 0), 1);
    EXPECT_EQ(FindTerrain(1), nullptr);
    EXPECT_EQ(CreateFlatTerrain(16, 0), 1);
}

TEST_F(TerrainTest, ASecondPairOfTexturesReleasesTheFirst) {
    WriteFile("base.bmp", Bmp24(4, 4, std::vector<std::uint32_t>(16, 0xFF336699u)));
    WriteFile("detail.bmp", Bmp24(4, 4, std::vector<std::uint32_t>(16, 0xFFFFFFFFu)));
    const int h = CreateFlatTerrain(64, 0);
    SetTerrainTextures(h, "base.bmp", "detail.bmp");
    Terrain* t = FindTerrain(h);
    IDirect3DTexture9* first[2] = {t->baseTexture.Get(), t->detailTexture.Get()};
    ASSERT_NE(first[0], nullptr);
    ASSERT_NE(first[1], nullptr);
    for (IDirect3DTexture9* tex : first) tex->AddRef();
    SetTerrainTextures(h, "detail.bmp", "nothing.bmp");
    EXPECT_NE(t->baseTexture, nullptr);
    EXPECT_EQ(t->detailTexture, nullptr);  // a file that fails leaves its stage empty
    // The terrain let go of both: ours were the last references.
    for (IDirect3DTexture9* tex : first) EXPECT_EQ(tex->Release(), 0u);
}

TEST_F(TerrainTest, TexturedTerrainSeenFromAboveShowsTheBaseModulatedByTheLightMap) {
    WriteFile("flat.bmp", SampleBitmap(512, [](int, int) { return 0; }));
    // Light 64 in the light map's left half, 255 in its right half.
    WriteFile("light.bmp", SampleBitmap(256, [](int i, int) { return i < 128 ? 64 : 255; }));
    WriteFile("base.bmp", Bmp24(8, 8, std::vector<std::uint32_t>(64, 0xFFC86428u)));
    WriteFile("detail.bmp", Bmp24(8, 8, std::vector<std::uint32_t>(64, 0xFFFFFFFFu)));
    const int h = CreateTerrain("flat.bmp", "light.bmp", 256, 1);
    SetTerrainTextures(h, "base.bmp", "detail.bmp");
    Setup3DView();
    const int camera = CreateCamera();
    SetObjectPosition(camera, 0, 200, 0);
    PointObjectAt(camera, 0, 0, 0);  // straight down, +x to the right
    SetClearColorARGB(0xFF000000u);
    OpenScene();
    ClearScreen();
    UpdateScene3D();
    DrawTerrain(h);
    const std::vector<std::uint32_t> pixels = ReadBackBufferPixels(GetDevice());
    ASSERT_EQ(pixels.size(), 640u * 480u);
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * 640 + x]; };
    // World x in [0, 128) reads light columns 0..127 (64); x in [−128, 0) columns 128..255 (255).
    const struct {
        int x, y;
        int light;
    } cases[] = {{506, 240, 64}, {506, 100, 64}, {134, 240, 255}, {134, 380, 255}};
    for (const auto& k : cases) {
        const std::uint32_t c = at(k.x, k.y);
        EXPECT_NEAR(static_cast<int>(c >> 16 & 0xFF), 0xC8 * k.light / 255, 3) << k.x << "," << k.y;
        EXPECT_NEAR(static_cast<int>(c >> 8 & 0xFF), 0x64 * k.light / 255, 3) << k.x << "," << k.y;
        EXPECT_NEAR(static_cast<int>(c & 0xFF), 0x28 * k.light / 255, 3) << k.x << "," << k.y;
    }
}

}  // namespace
}  // namespace vemtrax
