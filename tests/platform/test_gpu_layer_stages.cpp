// Two texture stages on layers of array textures: a flat ground seen from just above, drawn with
// "stage 0 x stage 1" from two coordinate sets through every way a draw reaches GL. Each stage
// must sample its own layer: the pixels must be those of the same drawing with plain textures,
// each draw on its own.
//
// The camera stands on a grid vertex, so a row of the ground's vertices lies in its eye plane
// (w = 0) and the triangles from that row into the view are clipped at the near plane. Mesa's
// clipper places a value interpolated without perspective at the new vertices by the ratio of
// screen positions along the edge, undefined from a vertex at w = 0 (as along an edge whose ends
// share a screen column): a layer passed that way came out as layer 0 over those triangles.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gpu/d3dx_math.h"
#include "test_gpu_support.h"

namespace vemtrax::gputest {
namespace {

struct GroundVertex {
    float x, y, z;
    D3DCOLOR color;
    float u0, v0, u1, v1;
};
constexpr DWORD kGroundFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// The ground: cells of one unit, from 4 behind the camera to 36 ahead, 20 to either side.
constexpr int kCells = 40;
constexpr UINT kRowVertices = kCells * 6;                    // one row as a list
constexpr UINT kListVertices = kRowVertices * kCells;        // well over one GL piece
constexpr UINT kGridVertices = (kCells + 1) * (kCells + 1);  // shared by indexed draws
constexpr UINT kStripVertices = 2 * (kCells + 1);            // one row as a strip
static_assert(kRowVertices <= 256 && kListVertices > 2 * 4092, "rows batch, batches split");

GroundVertex GridVertex(int i, int j) {
    const float x = static_cast<float>(i - 20), z = static_cast<float>(j - 4);
    return {x, 0.0f, z, 0xFFFFFFFFu, x / 4, z / 4, x, z};
}

// The corners of cell (i, j), two triangles as a list.
void CellTriangles(int i, int j, GroundVertex* out) {
    const GroundVertex a = GridVertex(i, j), b = GridVertex(i, j + 1), c = GridVertex(i + 1, j),
                       d = GridVertex(i + 1, j + 1);
    const GroundVertex cell[6] = {a, b, c, c, b, d};
    std::copy(cell, cell + 6, out);
}

enum class Path {
    kBatchedLists,    // a row of cells per draw, gathered into batches drawn in pieces
    kBatchedStrips,   // a row as a strip per draw, copied into the batch as a list
    kWholeUserList,   // the whole ground in one draw from user memory, too big to batch
    kIndexedUser,     // indexed, from user memory
    kIndexedBuffers,  // indexed, from vertex and index buffers
    kBuffer,          // a list from a vertex buffer
};

enum class Pair {
    kSameSize,        // two textures of one size: two layers of one array
    kSameTexture,     // one texture on both stages
    kDifferentSizes,  // a layer of each of two arrays
    kRowsSwitch,      // as kSameSize, stage 0 on a third layer every other row of a row path
};

class GpuLayerStages : public GpuFixture {
  protected:
    void TearDown() override {
        SetDrawBatching(true);
        SetTextureArrays(true);
        GpuFixture::TearDown();
    }

    IDirect3DTexture9* MakeTexture(UINT size, std::uint32_t seed) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(
            device_->CreateTexture(size, size, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
            D3D_OK);
        if (!t) return nullptr;
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Bright texels, so that the product of the two stages shows both.
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x) {
                const std::uint32_t r = 128 + (x * 37 + seed * 53) % 128;
                const std::uint32_t g = 128 + (y * 29 + seed * 91) % 128;
                const std::uint32_t b = 128 + ((x ^ y) * 17 + seed * 7) % 128;
                auto* row = static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch;
                reinterpret_cast<std::uint32_t*>(row)[x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        return t;
    }

    void SetUpScene() {
        device_->SetRenderState(D3DRS_LIGHTING, 0);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, 0);
        // Looking straight ahead along z: w is the vertex's z exactly.
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 eye(0, 0.5f, 0), at(0, 0.5f, 40), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f,
                                   static_cast<float>(kWidth) / static_cast<float>(kHeight), 0.25f,
                                   100.0f);
        device_->SetTransform(D3DTS_VIEW, &view);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device_->SetFVF(kGroundFvf);
    }

    // `odd`, when set, is stage 0's texture for the odd rows of the paths that draw by rows.
    void DrawGround(Path path, IDirect3DTexture9* even, IDirect3DTexture9* odd) {
        auto row = [&](int j) { device_->SetTexture(0, odd && j % 2 ? odd : even); };
        std::vector<GroundVertex> list(kListVertices);
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i)
                CellTriangles(i, j, &list[static_cast<std::size_t>(j * kCells + i) * 6]);
        std::vector<GroundVertex> grid;
        for (int j = 0; j <= kCells; ++j)
            for (int i = 0; i <= kCells; ++i) grid.push_back(GridVertex(i, j));
        std::vector<std::uint16_t> indices;
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                const int a = j * (kCells + 1) + i, b = a + kCells + 1;
                for (int k : {a, b, a + 1, a + 1, b, b + 1})
                    indices.push_back(static_cast<std::uint16_t>(k));
            }
        const UINT stride = sizeof(GroundVertex);
        switch (path) {
            case Path::kBatchedLists:
                for (int j = 0; j < kCells; ++j) {
                    row(j);
                    ASSERT_EQ(device_->DrawPrimitiveUP(
                                  D3DPT_TRIANGLELIST, kCells * 2,
                                  &list[static_cast<std::size_t>(j) * kRowVertices], stride),
                              D3D_OK);
                }
                break;
            case Path::kBatchedStrips:
                for (int j = 0; j < kCells; ++j) {
                    row(j);
                    GroundVertex strip[kStripVertices];
                    for (int i = 0; i <= kCells; ++i) {
                        strip[2 * i] = GridVertex(i, j);
                        strip[2 * i + 1] = GridVertex(i, j + 1);
                    }
                    ASSERT_EQ(
                        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, kCells * 2, strip, stride),
                        D3D_OK);
                }
                break;
            case Path::kWholeUserList:
                ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kListVertices / 3,
                                                   list.data(), stride),
                          D3D_OK);
                break;
            case Path::kIndexedUser:
                ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, kGridVertices,
                                                          kListVertices / 3, indices.data(),
                                                          D3DFMT_INDEX16, grid.data(), stride),
                          D3D_OK);
                break;
            case Path::kIndexedBuffers:
            case Path::kBuffer: {
                const bool indexed = path == Path::kIndexedBuffers;
                const std::vector<GroundVertex>& vertices = indexed ? grid : list;
                IDirect3DVertexBuffer9* vb = nullptr;
                const UINT bytes = static_cast<UINT>(vertices.size() * stride);
                ASSERT_EQ(device_->CreateVertexBuffer(bytes, 0, kGroundFvf, D3DPOOL_MANAGED, &vb,
                                                      nullptr),
                          D3D_OK);
                void* data = nullptr;
                ASSERT_EQ(vb->Lock(0, bytes, &data, 0), D3D_OK);
                std::memcpy(data, vertices.data(), bytes);
                vb->Unlock();
                device_->SetStreamSource(0, vb, 0, stride);
                IDirect3DIndexBuffer9* ib = nullptr;
                if (indexed) {
                    const UINT ibytes = static_cast<UINT>(indices.size() * 2);
                    ASSERT_EQ(device_->CreateIndexBuffer(ibytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                                         &ib, nullptr),
                              D3D_OK);
                    ASSERT_EQ(ib->Lock(0, ibytes, &data, 0), D3D_OK);
                    std::memcpy(data, indices.data(), ibytes);
                    ib->Unlock();
                    device_->SetIndices(ib);
                    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kGridVertices,
                                                            0, kListVertices / 3),
                              D3D_OK);
                } else {
                    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kListVertices / 3),
                              D3D_OK);
                }
                device_->SetStreamSource(0, nullptr, 0, 0);
                device_->SetIndices(nullptr);
                if (ib) ib->Release();
                vb->Release();
                break;
            }
        }
    }

    // One frame of the ground with the pair of textures on stages 0 and 1.
    std::vector<std::uint32_t> Frame(Pair pair, Path path) {
        CreateDevice();
        SetUpScene();
        // Layers go to textures in the order they are first drawn: one of each size first puts
        // the textures under test past layer 0.
        IDirect3DTexture9* first8 = MakeTexture(8, 90);
        IDirect3DTexture9* first16 = MakeTexture(16, 91);
        device_->SetTexture(0, first8);
        device_->SetTexture(1, first16);
        const GroundVertex tri[3] = {GridVertex(0, 0), GridVertex(0, 1), GridVertex(1, 0)};
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof tri[0]), D3D_OK);
        ClearTo(0xFF000000u);
        IDirect3DTexture9* base = MakeTexture(8, 1);
        IDirect3DTexture9* detail = pair == Pair::kSameTexture      ? base
                                    : pair == Pair::kDifferentSizes ? MakeTexture(16, 2)
                                                                    : MakeTexture(8, 2);
        IDirect3DTexture9* odd = pair == Pair::kRowsSwitch ? MakeTexture(8, 3) : nullptr;
        device_->SetTexture(0, base);
        device_->SetTexture(1, detail);
        device_->BeginScene();
        DrawGround(path, base, odd);
        device_->EndScene();
        auto pixels = Pixels();
        device_->SetTexture(0, nullptr);
        device_->SetTexture(1, nullptr);
        if (odd) odd->Release();
        if (detail != base) detail->Release();
        base->Release();
        first16->Release();
        first8->Release();
        device_->Release();
        device_ = nullptr;
        return pixels;
    }
};

TEST_F(GpuLayerStages, EachStageSamplesItsOwnLayerOnEveryDrawPath) {
    const Pair pairs[] = {Pair::kSameSize, Pair::kSameTexture, Pair::kDifferentSizes,
                          Pair::kRowsSwitch};
    const Path paths[] = {Path::kBatchedLists, Path::kBatchedStrips,  Path::kWholeUserList,
                          Path::kIndexedUser,  Path::kIndexedBuffers, Path::kBuffer};
    for (const Pair pair : pairs)
        for (const Path path : paths) {
            SCOPED_TRACE(testing::Message() << "pair " << static_cast<int>(pair) << ", path "
                                            << static_cast<int>(path));
            SetDrawBatching(false);
            SetTextureArrays(false);
            const auto plain = Frame(pair, path);
            SetDrawBatching(true);
            SetTextureArrays(true);
            const auto layered = Frame(pair, path);
            ASSERT_EQ(plain.size(), layered.size());
            // The ground fills the lower half of the view.
            ASSERT_GT(Lit(plain, 0xFF000000u).size(), kWidth * kHeight / 3);
            int differing = 0;
            for (std::size_t i = 0; i < plain.size(); ++i)
                if (plain[i] != layered[i] && differing++ < 3)
                    ADD_FAILURE() << "pixel (" << i % kWidth << ", " << i / kWidth
                                  << "): " << std::hex << plain[i] << " plain, " << layered[i]
                                  << " layered";
            EXPECT_EQ(differing, 0);
        }
}

}  // namespace
}  // namespace vemtrax::gputest
