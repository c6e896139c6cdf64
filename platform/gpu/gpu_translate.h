// Small translations shared by the device's files: Direct3D values to GL enums and floats, and
// the limits of the streaming buffers and batches. Internal to the GPU module.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu_internal.h"

namespace vemtrax::gpu {

inline float AsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

inline void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

inline constexpr GLuint kUnknownBinding = ~0u;
// Textures are made with an unsized internal format and filled as BGRA bytes: Mesa then stores
// them as B8G8R8A8, the layout its software rasterizer's rectangle path draws into (a sized
// GL_RGBA8 becomes R8G8B8A8, which keeps render-target textures off that path). Still 8 bits
// a channel.
inline constexpr GLint kTextureInternalFormat = GL_RGBA;

// ES has no BGRA transfers: its textures are sized RGBA8, filled and read as RGBA bytes.
inline GLint TextureInternalFormat(const GlFeatures& gl) {
    return gl.es ? GL_RGBA8 : kTextureInternalFormat;
}
inline GLenum TransferFormat(const GlFeatures& gl) {
    return gl.es ? GL_RGBA : GL_BGRA;
}
// ARGB words (bytes B, G, R, A) to the RGBA bytes ES transfers, and back: red and blue trade.
inline void SwapRedBlue(std::uint32_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = pixels[i];
        pixels[i] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    }
}
// The same for pixels on their way to or from an ES texture.
inline void SwapForEsTransfer(std::uint32_t* pixels, std::size_t count) {
    static bool noted = false;
    if (!noted) {
        noted = true;
        NoteEsDifference(
            "GL ES has no BGRA transfers: texture pixels go up and come back as RGBA, red and "
            "blue swapped on the CPU");
    }
    SwapRedBlue(pixels, count);
}
// ES takes its depth values as floats only.
inline void GlClearDepth(const GlFeatures& gl, double z) {
    if (gl.es)
        glClearDepthf(static_cast<float>(z));
    else
        glClearDepth(z);
}
inline void GlDepthRange(const GlFeatures& gl, double nearZ, double farZ) {
    if (gl.es)
        glDepthRangef(static_cast<float>(nearZ), static_cast<float>(farZ));
    else
        glDepthRange(nearZ, farZ);
}
inline constexpr std::size_t kVertexRingBytes = 4u << 20;
inline constexpr std::size_t kIndexRingBytes = 1u << 20;
// Vertices a batch collects before it is drawn; a bigger batch gains nothing.
inline constexpr UINT kBatchVertexLimit = 0xFFFF;
// Vertices per draw call of a batch: 682 rectangles of six vertices (see FlushBatch).
inline constexpr UINT kRectangleChunk = 4092;
inline constexpr UINT kBatchableDrawVertices = 256;
// Vertex attributes that carry the array layer each stage samples: stage 0's (per vertex in a
// batch), stages 1 to 4 and stages 5 to 7 (constants).
inline constexpr GLuint kLayerAttribute = 13;
inline constexpr GLuint kLayersAttribute1 = 14;
inline constexpr GLuint kLayersAttribute5 = 15;
// Textures up to this many bytes (all levels) share array textures of this many bytes.
inline constexpr UINT kArrayLayerMaxBytes = 64u << 10;
inline constexpr UINT kArrayPageBytes = 1u << 20;

inline bool ValidPrimitive(D3DPRIMITIVETYPE type) {
    return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN;
}

inline GLenum GlMode(D3DPRIMITIVETYPE type) {
    switch (type) {
        case D3DPT_POINTLIST:
            return GL_POINTS;
        case D3DPT_LINELIST:
            return GL_LINES;
        case D3DPT_LINESTRIP:
            return GL_LINE_STRIP;
        case D3DPT_TRIANGLELIST:
            return GL_TRIANGLES;
        case D3DPT_TRIANGLESTRIP:
            return GL_TRIANGLE_STRIP;
        case D3DPT_TRIANGLEFAN:
            return GL_TRIANGLE_FAN;
    }
    return GL_POINTS;
}

inline GLenum GlBlend(DWORD b) {
    switch (b) {
        case D3DBLEND_ZERO:
            return GL_ZERO;
        case D3DBLEND_ONE:
            return GL_ONE;
        case D3DBLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA:
            return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT:
            return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BLENDFACTOR:
            return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

inline GLenum GlBlendOp(DWORD op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT:
            return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT:
            return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN:
            return GL_MIN;
        case D3DBLENDOP_MAX:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

inline GLenum GlCompare(DWORD f) {
    // Direct3D's compare functions are GL's in the same order, one higher.
    if (f < D3DCMP_NEVER || f > D3DCMP_ALWAYS) return GL_ALWAYS;
    return GL_NEVER + (f - D3DCMP_NEVER);
}

inline GLint GlAddress(DWORD a, const GlFeatures& gl) {
    switch (a) {
        case D3DTADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP:
            return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER:
            if (!gl.es) return GL_CLAMP_TO_BORDER;
            NoteEsDifference("GL ES has no border clamp: D3DTADDRESS_BORDER clamps to the edge");
            return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_MIRRORONCE:
            if (gl.mirrorClamp) return GL_MIRROR_CLAMP_TO_EDGE;
            if (gl.es)
                NoteEsDifference(
                    "GL ES has no mirror-once address mode: D3DTADDRESS_MIRRORONCE mirrors "
                    "repeatedly");
            return GL_MIRRORED_REPEAT;
        default:
            return GL_REPEAT;
    }
}

inline D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

inline bool ValidTransformState(DWORD s) {
    return s == D3DTS_VIEW || s == D3DTS_PROJECTION ||
           (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) || (s >= 256 && s < 512);
}

}  // namespace vemtrax::gpu
