// Inside the GPU module: the concrete objects behind the Direct3D interfaces. Not for engine code.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gpu/gl_api.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/vertex_layout.h"

typedef void* SDL_GLContext;

namespace vemtrax::gpu {

class Device;
class Texture;

// Small textures of one size, level count and format share a GL array texture, one layer each,
// so that draws that differ only in which of them they sample can still be one GL draw.
struct ArrayPage {
    GLuint id = 0;
    UINT width = 0, height = 0, levels = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<bool> used;  // one entry per layer
    UINT usedCount = 0;
};

// Where a colour surface's pixels live: in system memory (locks work on them directly, GL gets a
// copy on use) or in a GL texture (render targets, the back buffer; locks read them back).
enum class Backing { Memory, GlTexture, GlDepth };

class Surface final : public IDirect3DSurface9 {
  public:
    // A standalone surface (plain, depth or back buffer) owns its reference count; a texture level
    // shares its texture's.
    Surface(Device* device, Texture* container, UINT level, const D3DSURFACE_DESC& desc,
            Backing backing);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    const D3DSURFACE_DESC& desc() const { return desc_; }
    Backing backing() const { return backing_; }
    Device* device() const { return device_; }
    Texture* container() const { return container_; }
    UINT level() const { return level_; }
    UINT pitch() const { return desc_.Width * FormatBytesPerPixel(desc_.Format); }
    std::vector<std::uint8_t>& bits() { return bits_; }
    bool locked() const { return locked_; }

    // GL objects: the colour texture (and level) this surface is, or its depth renderbuffer.
    GLuint glTexture() const;
    GLuint glRenderbuffer() const { return renderbuffer_; }
    void setGlTexture(GLuint texture) { ownTexture_ = texture; }
    void setRenderbuffer(GLuint rb) { renderbuffer_ = rb; }

    // Pixels of a rectangle (already clipped to the surface) as ARGB, rows top first.
    void ReadArgb(const RECT& r, std::vector<std::uint32_t>& out);
    void WriteArgb(const RECT& r, const std::uint32_t* argb);

    bool owned_by_device = false;  // back buffer and automatic depth: refs forward to the device

  private:
    Device* device_;
    Texture* container_;
    UINT level_;
    D3DSURFACE_DESC desc_;
    Backing backing_;
    ULONG refs_ = 1;
    std::vector<std::uint8_t> bits_;
    GLuint ownTexture_ = 0;
    GLuint renderbuffer_ = 0;
    bool locked_ = false;
    bool lockReadOnly_ = false;
    RECT lockRect_{};
};

class Texture final : public IDirect3DTexture9 {
  public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool);
    ~Texture() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    bool isRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    D3DFORMAT format() const { return format_; }
    D3DPOOL pool() const { return pool_; }
    Surface* level(UINT i) { return levels_[i].get(); }
    UINT levelCount() const { return static_cast<UINT>(levels_.size()); }
    // The GL texture with every changed level uploaded: the texture's own 2D texture, or the
    // array texture that holds it as layer arrayLayer().
    GLuint Prepare();
    GLuint glTexture() const { return glTexture_; }
    bool arrayBacked() const { return arrayBacked_; }
    ArrayPage* arrayPage() const { return page_; }
    UINT arrayLayer() const { return layer_; }
    // Pixels changed in memory that GL does not have yet.
    bool uploadPending() const {
        for (const RECT& r : dirty_)
            if (r.right > r.left && r.bottom > r.top) return true;
        return false;
    }
    // A rectangle of a level changed in memory: the next use uploads the union of the changed
    // rectangles, not the whole level.
    void MarkDirty(UINT level, const RECT& rect);
    UINT byteSize() const { return byteSize_; }

  private:
    void EnsureGlTexture();
    GLuint PrepareLayer();
    void UploadDirtyLevels(GLenum target, GLuint id, GLint layer);

    Device* device_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    ULONG refs_ = 1;
    std::vector<std::unique_ptr<Surface>> levels_;
    std::vector<RECT> dirty_;  // per level; empty (right <= left) when clean
    GLuint glTexture_ = 0;
    UINT byteSize_ = 0;
    bool arrayBacked_ = false;
    ArrayPage* page_ = nullptr;
    UINT layer_ = 0;
};

// Vertex and index buffers share one implementation: system-memory data, copied to GL on use.
class BufferData {
  public:
    BufferData(Device* device, UINT length, DWORD usage, D3DPOOL pool);
    ~BufferData();
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    GLuint Prepare(GLenum target);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    UINT length() const { return static_cast<UINT>(bytes_.size()); }
    DWORD usage() const { return usage_; }
    D3DPOOL pool() const { return pool_; }

  private:
    Device* device_;
    DWORD usage_;
    D3DPOOL pool_;
    std::vector<std::uint8_t> bytes_;
    GLuint buffer_ = 0;
    bool dirty_ = true;
    bool locked_ = false;
};

// The part of a vertex or index buffer that does not depend on what it holds: the device
// reference, the reference count, the memory accounting and the data.
template <typename Interface>
class BufferResource : public Interface {
  public:
    BufferResource(Device* device, UINT length, DWORD usage, D3DPOOL pool);
    ~BufferResource() override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        return data_.Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override { return data_.Unlock(); }
    BufferData& data() { return data_; }

  protected:
    Device* device_;
    ULONG refs_ = 1;
    BufferData data_;
};
extern template class BufferResource<IDirect3DVertexBuffer9>;
extern template class BufferResource<IDirect3DIndexBuffer9>;

class VertexBuffer final : public BufferResource<IDirect3DVertexBuffer9> {
  public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : BufferResource(device, length, usage, pool), fvf_(fvf) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

  private:
    DWORD fvf_;
};

class IndexBuffer final : public BufferResource<IDirect3DIndexBuffer9> {
  public:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : BufferResource(device, length, usage, pool), format_(format) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DFORMAT format() const { return format_; }

  private:
    D3DFORMAT format_;
};

// Uniforms whose values come from one kind of device state. A program remembers the version of
// each group it last received, so a draw uploads only what changed since that program last ran.
enum UniformGroup : unsigned {
    kViewportUniforms,
    kPointSizeUniforms,
    kTransformUniforms,
    kTexMatUniforms,
    kStageConstUniforms,
    kMaterialUniforms,
    kLightUniforms,
    kPixelUniforms,  // texture factor, alpha reference and function
    kFogUniforms,
    kUniformGroupCount
};

// A compiled fixed-function program, its uniform locations (looked up once, at link time) and
// the versions of the uniform groups it holds.
struct Program {
    GLuint id = 0;
    struct Locations {
        GLint viewport, shift, pointSize, wvp, wv, normalMat;
        GLint texMat[8], stageConst[8];
        GLint matDiffuse, matAmbient, matSpecular, matEmissive, matPower, globalAmbient;
        GLint lightDiffuse[8], lightSpecular[8], lightAmbient[8], lightPos[8], lightDir[8],
            lightRange[8], lightAtten[8], lightSpot[8];
        GLint tFactor, alphaRef, alphaFunc, fogColor, fogParams;
    } loc{};
    std::uint64_t uploaded[kUniformGroupCount] = {};
    float shift = -1.0f;
};

// The parts of the fixed-function state that change the generated shaders. All fields are 32-bit
// so that the record's bytes are its cache key.
struct StageConfig {
    std::uint32_t colorOp, colorArg0, colorArg1, colorArg2;
    std::uint32_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
    std::uint32_t resultArg;
    std::uint32_t texCoordSet;     // vertex texture-coordinate set the stage reads
    std::uint32_t texGen;          // D3DTSS_TCI_* mode >> 16
    std::uint32_t texCoordSize;    // components of that set in the vertex, 0 when absent
    std::uint32_t transformFlags;  // D3DTSS_TEXTURETRANSFORMFLAGS
    std::uint32_t textureBound;
    std::uint32_t textureArray;  // the texture is a layer of an array texture
};
struct ShaderConfig {
    std::uint32_t pretransformed, positionW, lighting, specularEnable, fogEnable, fogMode, rangeFog,
        alphaTest, flatShade, normalizeNormals, localViewer, hasDiffuse, hasSpecular, hasNormal,
        hasPointSize, diffuseSource, ambientSource, specularSource, emissiveSource, lightCount;
    // The diffuse colour reaching the combiners is opaque white for every pixel: multiplying
    // by it changes nothing, so the fragment shader neither reads nor interpolates it.
    std::uint32_t diffuseWhite;
    std::uint32_t lightTypes[8];
    std::uint32_t stageCount;
    StageConfig stages[8];
};
struct ShaderKey {
    std::vector<std::uint32_t> words;
    bool operator==(const ShaderKey& o) const { return words == o.words; }
};
struct ShaderKeyHash {
    std::size_t operator()(const ShaderKey& k) const;
};

// Vertices a primitive list of this type and length reads (0 for no primitives).
UINT VertexCountFor(D3DPRIMITIVETYPE type, UINT primitives);

class Direct3D;

class Device final : public IDirect3DDevice9 {
  public:
    Device(Direct3D* d3d, HWND window, DWORD behaviorFlags);
    ~Device() override;
    // Creates the GL context and the swap chain; false (with a result code) on failure.
    HRESULT Initialize(const D3DPRESENT_PARAMETERS& params);

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D9** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const void* dirtyRegion) override;
    HRESULT GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* status) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData,
                                   D3DFORMAT indexFormat, const void* vertexData,
                                   UINT stride) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, void* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, void* sharedHandle) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, void* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD multiSampleQuality,
                                      BOOL discard, IDirect3DSurface9** surface,
                                      void* sharedHandle) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                IDirect3DSurface9* destination) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                        IDirect3DSurface9* destination, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                          IDirect3DSurface9* destination, const POINT* destPoint) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;

    // For the resources.
    void MakeCurrent();
    bool MakeCurrentOn(SDL_Window* drawable);
    void WindowDestroyed();
    void ResourceCreated(D3DPOOL pool, UINT bytes);
    void ResourceDestroyed(D3DPOOL pool, UINT bytes);
    GLuint readFramebuffer() const { return readFbo_; }
    // Binds a colour surface to the read framebuffer (for glReadPixels); false if it is not GL.
    bool BindForRead(Surface* surface);
    // True while this surface is the back buffer and its pixels are in the window.
    bool InWindow(const Surface* surface) const { return backInWindow_ && surface == backBuffer_; }
    bool drawsInWindow() const { return backInWindow_; }
    // Copies the window's pixels into the back buffer's texture and draws there from now on.
    void BackBufferToTexture();
    HWND window() const { return window_; }
    bool windowed() const { return params_.Windowed != 0; }
    void WindowMinimized(bool minimized);
    // A resource is going away: drop every binding that points at it.
    void Forget(const void* object);
    // Draws the quads collected for one GL draw, if any. Everything that reads, writes or
    // rebinds GL objects outside the draw path calls it first.
    void FlushBatch();
    // Resource code is about to bind a texture on unit 0 outside the draw path.
    void TextureUnitZeroTaken();
    // A layer for a texture of this size, level count and format, in a page with room.
    ArrayPage* AcquireArrayLayer(UINT width, UINT height, UINT levels, D3DFORMAT format,
                                 UINT* layer);
    void ReleaseArrayLayer(ArrayPage* page, UINT layer);
    GLint maxTextureSize() const { return maxTextureSize_; }
    // What the device's context offers (an ES context: the WebGL 2 set).
    const GlFeatures& gl() const { return gl_; }

  private:
    struct StreamSource {
        VertexBuffer* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };
    struct LightSlot {
        D3DLIGHT9 light{};
        bool enabled = false;
    };

    HRESULT CreateSwapChain();
    void DestroySwapChain();
    void ResetStates();
    void ForgetBindings();
    void ApplyWindowMode();
    bool ValidSurface(IDirect3DSurface9* s) const;

    // Drawing.
    // Draws from the vertex buffer bound to GL_ARRAY_BUFFER (and the element buffer when
    // indexCount > 0), starting at byte vertexBase. `indices`: the same indices in memory, for
    // what an ES context does on the CPU (base vertices below zero, wireframe).
    void Render(D3DPRIMITIVETYPE type, const VertexLayout& layout, UINT stride, GLuint buffer,
                std::size_t vertexBase, UINT firstVertex, UINT vertexCount, UINT indexCount,
                GLenum indexType, std::size_t indexOffset, INT baseVertex,
                const void* indices = nullptr);
    // ES has no base vertices, no polygon mode and no provoking-vertex choice: the draw's
    // vertices go to the index ring as 32-bit indices with the base vertex added; a triangle
    // draw in wireframe or point fill becomes lines along the triangles' edges or points at their
    // vertices, and a flat-shaded one a list with each triangle's colour vertex last. Updates
    // the index arguments and returns the GL mode to draw with.
    GLenum RewriteIndicesForEs(D3DPRIMITIVETYPE type, UINT firstVertex, UINT vertexCount,
                               UINT& indexCount, GLenum& indexType, std::size_t& indexOffset,
                               INT baseVertex, const void* indices);
    // Brings GL up to the device state for a draw, touching only what changed. `whiteDiffuse`:
    // every vertex's diffuse colour is opaque white, so the shader may leave it out.
    bool PrepareDraw(const VertexLayout& layout, bool shift, bool whiteDiffuse = false);
    bool PrepareFramebuffer();
    // Whether a frame may start in the window, and the GL clip origin for the bound target.
    bool CanDrawInWindow();
    void SetUpperLeft(bool upper);
    // Clears the depth buffer through its own framebuffer; the pending clear first, if any.
    void ClearDepthAlone(Surface* depth, GLbitfield bits);
    void ApplyPendingDepthClear();
    // Whether the display can give the window's pixels back (shown whole on an X screen), and
    // reading them, rows top first; false when it cannot.
    bool WindowOnDisplay();
    bool ReadWindowFromDisplay(std::vector<std::uint32_t>& out, LONG width, LONG height);
    void ApplyRasterState();
    void ApplyViewport(bool pretransformed);
    Program* ProgramFor(const ShaderConfig& config);
    void UploadUniforms(Program& p, const ShaderConfig& config, bool shift);
    void BindTextures(const ShaderConfig& config);
    void SetupAttributes(GLuint buffer, DWORD fvf, const VertexLayout& layout, UINT stride,
                         std::size_t baseOffset);
    ShaderConfig BuildConfig(const VertexLayout& layout, bool whiteDiffuse) const;
    D3DMATRIX TransformOf(DWORD state) const;
    std::uint32_t TextureMask() const;
    // Batching of small triangle draws from user memory.
    bool AppendToBatch(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride,
                       bool whiteDiffuse);
    void StartBatch(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride,
                    const VertexLayout& layout, bool whiteDiffuse);
    void AddToBatch(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices);
    // Whether the bound textures and the state a draw would use are those the batch was
    // started with.
    bool BatchTexturesMatch() const;
    bool BatchStateMatches() const;
    // Sets every stage's array layer as a constant attribute (a batch then gives stage 0 its
    // own per vertex).
    void ApplyLayerAttributes();

    // What changed since the last draw applied the state.
    enum : std::uint32_t {
        kDirtyRaster = 1u << 0,  // depth, blend, cull, fill and colour-mask states
        kDirtyViewport = 1u << 1,
        kDirtyShader = 1u << 2,  // inputs of the generated program
        kDirtySamplers = 1u << 3,
        kDirtyFramebuffer = 1u << 4,  // render target or depth surface
        kDirtyUniforms = 1u << 5,     // some uniform group moved to a new version
        kDirtyAll = (1u << 6) - 1,
    };
    void Bump(UniformGroup group) {
        versions_[group] = ++versionCounter_;
        dirty_ |= kDirtyUniforms;
    }
    void RenderStateChanged(D3DRENDERSTATETYPE state);
    // Forgets every GL binding and state the draw path believes is in place.
    void InvalidateGlCache();

    // GL fixed-function state as last applied.
    struct GlRaster {
        bool depthTest = false;
        GLenum depthFunc = GL_LESS;
        bool depthWrite = true;
        bool blend = false;
        GLenum blendSrc = GL_ONE, blendDst = GL_ZERO, blendSrcAlpha = GL_ONE,
               blendDstAlpha = GL_ZERO;
        GLenum blendOp = GL_FUNC_ADD, blendOpAlpha = GL_FUNC_ADD;
        DWORD blendFactor = 0;
        GLenum cull = GL_NONE;  // GL_BACK, GL_FRONT or none
        GLenum polygonMode = GL_FILL;
        DWORD colorMask = 0xF;
    };
    // A streaming buffer written front to back and orphaned when full, so that writing never
    // waits for a draw that still reads an earlier part.
    // Streamed vertices or indices: written one after another into one of two buffers; when it
    // is full the other one takes over. A buffer left behind gets a fence after the frame's
    // Present (a fence mid-frame would make Mesa's software rasterizer start a new scene), and
    // is written over again only once the fence says no draw reads it any more; else its
    // storage is orphaned. Reusing storage spares the driver fresh memory, and its page faults,
    // at every lap.
    struct StreamRing {
        GLuint id = 0;  // the buffer being filled: ids[current]
        GLuint ids[2] = {};
        GLsync fences[2] = {};
        bool left[2] = {};  // left in the current frame, not fenced yet
        std::size_t sizes[2] = {};
        unsigned current = 0;
        std::size_t pos = 0;
    };
    void CreateStreamRing(StreamRing& ring);
    void DestroyStreamRing(StreamRing& ring);
    void FenceLeftStreamBuffers();
    std::size_t StreamUpload(StreamRing& ring, GLenum target, const void* data, std::size_t bytes,
                             std::size_t align);
    struct AttribBinding {
        bool valid = false;
        GLuint buffer = 0;
        DWORD fvf = 0;
        UINT stride = 0;
        std::size_t base = 0;
    };
    // Triangles collected from consecutive draws with the same state, drawn as one list.
    struct Batch {
        bool active = false;
        DWORD fvf = 0;
        VertexLayout layout;
        UINT stride = 0;
        UINT vertexCount = 0;
        IDirect3DBaseTexture9* textures[D3D_MAX_TEXTURE_STAGES] = {};
        ArrayPage* page0 = nullptr;  // stage 0 may change texture within this page
        bool whiteDiffuse = false;   // drawn with the shader that leaves the diffuse colour out
        std::vector<std::uint8_t> vertices;  // a triangle list in the first vertexBytes
        std::size_t vertexBytes = 0;
        std::vector<float> layers;  // stage 0's layer of each vertex in use, when page0 is set
        // The state the batch was started with, to join draws whose state was changed and
        // changed back in between.
        std::vector<DWORD> renderStates, stageStates, samplerStates;
        D3DVIEWPORT9 viewport{};
        Surface* renderTarget = nullptr;
        Surface* depthStencil = nullptr;
        std::uint64_t versions[kUniformGroupCount] = {};
    };

    Direct3D* d3d_;
    HWND window_;
    SDL_Window* contextWindow_ = nullptr;  // hidden; carries the GL context
    DWORD behavior_;
    ULONG refs_ = 1;
    SDL_GLContext context_ = nullptr;
    D3DPRESENT_PARAMETERS params_{};
    bool madeFullscreen_ = false;

    // Lost-device state.
    bool minimized_ = false;
    bool needsReset_ = false;

    // Swap chain.
    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    GLuint frontTexture_ = 0;
    bool frontValid_ = false;
    // Drawing straight into the window: the back buffer's pixels are in the window's own
    // framebuffer (drawn with GL's origin at the top).
    bool backInWindow_ = false;
    // The last Present showed the window's own pixels and kept no copy: GetFrontBufferData
    // reads them back from the display.
    bool frontOnDisplay_ = false;
    int windowCheck_ = -1;    // the window framebuffer suits (1) or not (0); -1 unknown
    int windowHoldoff_ = 0;   // Presents to wait after a frame had to leave the window
    bool upperLeft_ = false;  // the GL clip origin in force
    GLuint depthFbo_ = 0;     // clears the depth buffer while colour is in the window
    GLuint depthFboAttached_ = 0;
    // A whole clear of the depth buffer made while drawing in the window waits until the depth
    // buffer is next attached: frames of 2D drawing never need it.
    Surface* pendingDepth_ = nullptr;
    GLbitfield pendingDepthBits_ = 0;
    double pendingDepthValue_ = 1.0;
    GLint pendingStencil_ = 0;
    GLuint drawFbo_ = 0;
    GLuint readFbo_ = 0;
    GLuint vao_ = 0;
    StreamRing vertexRing_;
    StreamRing indexRing_;
    GLuint samplers_[D3D_MAX_TEXTURE_STAGES] = {};
    GLint maxTextureSize_ = 4096;
    GlFeatures gl_;
    std::vector<std::uint32_t> esIndices_;  // RewriteIndicesForEs's list, kept between draws

    // Bindings: weak pointers, forgotten when the object goes away (no reference is held).
    Surface* renderTarget_ = nullptr;
    Surface* depthStencil_ = nullptr;
    IDirect3DBaseTexture9* textures_[D3D_MAX_SAMPLERS] = {};
    StreamSource streams_[16];
    IndexBuffer* indices_ = nullptr;

    // Fixed-function state.
    DWORD renderStates_[D3DRS_COUNT] = {};
    DWORD stageStates_[D3D_MAX_TEXTURE_STAGES][D3DTSS_COUNT] = {};
    DWORD samplerStates_[D3D_MAX_SAMPLERS][D3DSAMP_COUNT] = {};
    std::map<DWORD, D3DMATRIX> transforms_;
    D3DVIEWPORT9 viewport_{};
    D3DMATERIAL9 material_{};
    std::map<DWORD, LightSlot> lights_;
    DWORD fvf_ = 0;
    VertexLayout fvfLayout_ = DecodeFvf(0);  // fvf_ decoded once, not on every draw
    bool inScene_ = false;
    bool samplersDirty_[D3D_MAX_TEXTURE_STAGES] = {};
    GLuint attachedColor_ = 0;
    GLint attachedLevel_ = -1;
    GLuint attachedDepth_ = 0;
    bool depthAttached_ = false;
    bool depthForClear_ = false;  // a clear of depth or stencil is being prepared

    std::unordered_map<ShaderKey, std::unique_ptr<Program>, ShaderKeyHash> programs_;

    // Lazy application.
    std::uint32_t dirty_ = kDirtyAll;
    std::uint64_t versions_[kUniformGroupCount] = {};
    std::uint64_t versionCounter_ = 0;
    ShaderConfig config_{};
    Program* program_ = nullptr;
    DWORD configFvf_ = 0;
    std::uint32_t configTextures_ = 0;
    bool configWhite_ = false;
    GLuint usedProgram_ = 0;
    GlRaster raster_;
    bool rasterValid_ = false;
    GLint glViewport_[4] = {};
    double glDepthRange_[2] = {};
    bool viewportValid_ = false;
    bool framebufferOk_ = false;
    GLuint boundTextures_[D3D_MAX_TEXTURE_STAGES] = {};
    GLuint boundArrays_[D3D_MAX_TEXTURE_STAGES] = {};
    float constLayers_[D3D_MAX_TEXTURE_STAGES] = {};
    float appliedLayers_[D3D_MAX_TEXTURE_STAGES] = {};
    bool layerAttribsValid_ = false;
    bool layer0PerVertex_ = false;
    std::vector<std::unique_ptr<ArrayPage>> arrayPages_;
    bool samplersBound_ = false;
    AttribBinding attribs_;
    Batch batch_;

    // Resource accounting.
    UINT defaultPoolObjects_ = 0;
    UINT allocatedBytes_ = 0;

    std::chrono::steady_clock::time_point created_;
};

class Direct3D final : public IDirect3D9 {
  public:
    Direct3D();
    ~Direct3D() override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    UINT GetAdapterCount() override { return 1; }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                             D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                 D3DADAPTER_IDENTIFIER9* identifier) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

  private:
    ULONG refs_ = 1;
};

// Shared helpers (gpu_formats.cpp).
bool FormatHasAlpha(D3DFORMAT format);
bool IsColorFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
D3DDISPLAYMODE DesktopMode();
std::vector<D3DDISPLAYMODE> ModesFor(D3DFORMAT format);
void FillCaps(D3DCAPS9* caps, GLint maxTextureSize);
// Converts rows of a format to ARGB and back.
void ConvertToArgb(D3DFORMAT format, const std::uint8_t* src, std::uint32_t* dst, UINT count);
void ConvertFromArgb(D3DFORMAT format, const std::uint32_t* src, std::uint8_t* dst, UINT count);
void RegisterDevice(Device* device);
void UnregisterDevice(Device* device);
IDirect3DDevice9* WrapDevice(IDirect3DDevice9* real);
std::string AdapterDescription();

// Asks SDL for the context the next device makes; true when that is OpenGL ES 3.0.
bool RequestGlContext();

// Shader generation (gpu_shaders.cpp): GLSL 3.30 core, or GLSL ES 3.00 for an ES context.
std::unique_ptr<Program> BuildProgram(const ShaderConfig& config, bool es);
ShaderKey KeyOf(const ShaderConfig& config);

}  // namespace vemtrax::gpu
