// The GL backend of drawing: shader configuration from the fixed-function state, GL raster
// state, uniforms, texture bindings, vertex attributes and the streaming ring buffers.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/gpu/d3dx_math.h"
#include "platform/gpu/gpu_internal.h"
#include "platform/gpu/gpu_log.h"
#include "platform/gpu/gpu_translate.h"

namespace vemtrax::gpu {

// Vertices consumed by a draw: 10 triangles as a list need 30, as a strip or fan 12; 5 line-strip
// segments need 6. An unknown primitive type gives 0.
UINT VertexCountFor(D3DPRIMITIVETYPE type, UINT primitives) {
    if (primitives == 0) return 0;
    switch (type) {
        case D3DPT_POINTLIST:
            return primitives;
        case D3DPT_LINELIST:
            return primitives * 2;
        case D3DPT_LINESTRIP:
            return primitives + 1;
        case D3DPT_TRIANGLELIST:
            return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitives + 2;
    }
    return 0;
}

// Vertex offsets build up in a fixed order: position (plus any blend weights), normal, point size,
// diffuse, specular, then the texture coordinate sets. Example: XYZ | DIFFUSE | TEX1 with default
// sizes puts diffuse at 12 and set 0 at 16, for a size of 24. Fields this function does not set
// keep VertexLayout's defaults; the drawing code treats a negative offset as "absent".
VertexLayout DecodeFvf(DWORD fvf) {
    VertexLayout l;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZ:
            offset = 12;
            break;
        case D3DFVF_XYZRHW:
            l.pretransformed = true;
            l.positionSize = 4;
            offset = 16;
            break;
        case D3DFVF_XYZW:
            l.positionSize = 4;
            offset = 16;
            break;
        case D3DFVF_XYZB1:
            // XYZB1 to XYZB5 reserve 1 to 5 blend-weight floats after the 12-byte position. No
            // attribute reads them; they only move the later offsets.
            offset = 16;
            break;
        case D3DFVF_XYZB2:
            offset = 20;
            break;
        case D3DFVF_XYZB3:
            offset = 24;
            break;
        case D3DFVF_XYZB4:
            offset = 28;
            break;
        case D3DFVF_XYZB5:
            offset = 32;
            break;
        default:
            return l;  // no position: nothing can be drawn
    }
    if (fvf & D3DFVF_NORMAL) {
        l.normalOffset = static_cast<int>(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        l.psizeOffset = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuseOffset = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specularOffset = static_cast<int>(offset);
        offset += 4;
    }
    l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // More than 8 sets returns before valid is set, so the layout is rejected.
    if (l.texCount > 8) return l;
    // Each set has a two-bit size code at bit 16 + 2i: 0, 1, 2 and 3 mean 2, 3, 4 and 1 floats.
    static const int kSizes[4] = {2, 3, 4, 1};
    for (int i = 0; i < l.texCount; ++i) {
        l.texSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
        l.texOffset[i] = static_cast<int>(offset);
        offset += static_cast<UINT>(l.texSize[i]) * 4;
    }
    l.size = offset;
    l.valid = true;
    return l;
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// An argument that reads the current colour, or opaque white from a stage with no texture.
bool CurrentOrWhite(std::uint32_t arg) {
    // A complemented or alpha-replicated argument changes the value, so it can never pass the
    // colour through.
    if (arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) return false;
    const std::uint32_t a = arg & D3DTA_SELECTMASK;
    return a == D3DTA_CURRENT || a == D3DTA_TEXTURE;
}

// Any modifier bit makes the argument something other than the plain current register.
bool ReadsCurrent(std::uint32_t arg) {
    return (arg & ~D3DTA_SELECTMASK) == 0 && (arg & D3DTA_SELECTMASK) == D3DTA_CURRENT;
}

// One component of a stage past stage 0 with no texture: does it yield the current value?
// The current colour is already clamped, so "white x current" gives it back exactly.
bool Identity(std::uint32_t op, std::uint32_t arg1, std::uint32_t arg2) {
    switch (op) {
        case D3DTOP_SELECTARG1:
            return ReadsCurrent(arg1);
        case D3DTOP_SELECTARG2:
            return ReadsCurrent(arg2);
        case D3DTOP_MODULATE:
            return CurrentOrWhite(arg1) && CurrentOrWhite(arg2) &&
                   (ReadsCurrent(arg1) != ReadsCurrent(arg2));
        default:
            return false;
    }
}

bool PassesCurrentOn(const StageConfig& st) {
    // A stage that writes to a temporary register instead of current changes what later stages
    // see, so it is kept.
    if (st.textureBound || st.resultArg != D3DTA_CURRENT) return false;
    if (!Identity(st.colorOp, st.colorArg1, st.colorArg2)) return false;
    // A disabled alpha operation keeps the current alpha.
    return st.alphaOp == D3DTOP_DISABLE || Identity(st.alphaOp, st.alphaArg1, st.alphaArg2);
}

}  // namespace

// Turns the render states, the enabled lights, the stage states and the bound textures into the
// ShaderConfig whose key selects a program. whiteDiffuse forces white diffuse for unlit draws even
// when the vertices carry colour.
ShaderConfig Device::BuildConfig(const VertexLayout& layout, bool whiteDiffuse) const {
    ShaderConfig c{};
    const DWORD* rs = renderStates_;
    c.pretransformed = layout.pretransformed;
    c.positionW = !layout.pretransformed && layout.positionSize == 4;
    c.lighting = !layout.pretransformed && rs[D3DRS_LIGHTING] != 0;
    c.specularEnable = rs[D3DRS_SPECULARENABLE] != 0;
    c.fogEnable = rs[D3DRS_FOGENABLE] != 0;
    if (c.fogEnable) {
        // Table fog, when set, takes precedence over vertex fog; a mode beyond LINEAR is treated
        // as no fog.
        c.fogMode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE]
                                                          : rs[D3DRS_FOGVERTEXMODE];
        if (c.fogMode > D3DFOG_LINEAR) c.fogMode = D3DFOG_NONE;
        c.rangeFog = rs[D3DRS_RANGEFOGENABLE] != 0;
    }
    c.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    c.flatShade = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    c.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
    c.hasDiffuse = layout.diffuseOffset >= 0;
    c.hasSpecular = layout.specularOffset >= 0;
    c.hasNormal = layout.normalOffset >= 0;
    c.hasPointSize = layout.psizeOffset >= 0;
    // Without lighting the diffuse colour is the vertex's, or white when the vertex has none.
    c.diffuseWhite = !c.lighting && (!c.hasDiffuse || whiteDiffuse);
    if (c.lighting) {
        c.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
        const bool colorVertex = rs[D3DRS_COLORVERTEX] != 0;
        c.diffuseSource = colorVertex ? rs[D3DRS_DIFFUSEMATERIALSOURCE] : D3DMCS_MATERIAL;
        c.ambientSource = colorVertex ? rs[D3DRS_AMBIENTMATERIALSOURCE] : D3DMCS_MATERIAL;
        c.specularSource = colorVertex ? rs[D3DRS_SPECULARMATERIALSOURCE] : D3DMCS_MATERIAL;
        c.emissiveSource = colorVertex ? rs[D3DRS_EMISSIVEMATERIALSOURCE] : D3DMCS_MATERIAL;
        // Only the first 8 enabled lights, in lights_'s iteration order, reach the shader; any
        // more are ignored.
        for (const auto& [index, slot] : lights_) {
            if (!slot.enabled || c.lightCount >= 8) continue;
            c.lightTypes[c.lightCount++] = slot.light.Type;
        }
    }
    for (DWORD i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) {
        const DWORD* ts = stageStates_[i];
        // The stage chain ends at the first stage that is disabled, 0 or out of range. Later
        // stages are ignored even if they are enabled.
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE || ts[D3DTSS_COLOROP] == 0 ||
            ts[D3DTSS_COLOROP] > D3DTOP_LERP)
            break;
        StageConfig& st = c.stages[i];
        st.colorOp = ts[D3DTSS_COLOROP];
        st.colorArg0 = ts[D3DTSS_COLORARG0];
        st.colorArg1 = ts[D3DTSS_COLORARG1];
        st.colorArg2 = ts[D3DTSS_COLORARG2];
        st.alphaOp = ts[D3DTSS_ALPHAOP];
        st.alphaArg0 = ts[D3DTSS_ALPHAARG0];
        st.alphaArg1 = ts[D3DTSS_ALPHAARG1];
        st.alphaArg2 = ts[D3DTSS_ALPHAARG2];
        st.resultArg = ts[D3DTSS_RESULTARG];
        // The low 16 bits pick the coordinate set, clamped to 7; bits 16 to 19 pick
        // texture-coordinate generation, which pretransformed vertices never use.
        st.texCoordSet = std::min<DWORD>(ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF, 7);
        st.texGen = layout.pretransformed ? 0 : ((ts[D3DTSS_TEXCOORDINDEX] >> 16) & 0xF);
        // 0 when the vertex does not carry the requested set.
        st.texCoordSize = static_cast<int>(st.texCoordSet) < layout.texCount
                              ? static_cast<std::uint32_t>(layout.texSize[st.texCoordSet])
                              : 0;
        st.transformFlags = ts[D3DTSS_TEXTURETRANSFORMFLAGS] & 0x1FF;
        st.textureBound = textures_[i] != nullptr;
        st.textureArray = textures_[i] && static_cast<Texture*>(textures_[i])->arrayBacked();
        c.stageCount = i + 1;
    }
    // A trailing stage without a texture that passes the current colour on unchanged (the
    // default "texture x current" of stage 1 and up) costs every pixel a combiner for nothing.
    while (c.stageCount > 1 && PassesCurrentOn(c.stages[c.stageCount - 1])) {
        c.stages[c.stageCount - 1] = StageConfig{};
        --c.stageCount;
    }
    return c;
}

// Programs are cached by the config's key, so each distinct configuration is compiled once.
// programs_ owns them, and callers get a plain pointer.
Program* Device::ProgramFor(const ShaderConfig& config) {
    const ShaderKey key = KeyOf(config);
    auto it = programs_.find(key);
    if (it == programs_.end()) {
        it = programs_.emplace(key, BuildProgram(config, gl_.es)).first;
        // Clearing usedProgram_ makes the next PrepareDraw issue glUseProgram even if the cached
        // id would match.
        usedProgram_ = 0;  // building leaves the new program in use
    }
    return it->second.get();
}

// Sorts each state change into the smallest piece of work that brings it into effect: a
// raster-state reapply, a new shader config, or a uniform group passed to Bump. UploadUniforms
// compares each group's version with each program's last upload.
void Device::RenderStateChanged(D3DRENDERSTATETYPE state) {
    switch (state) {
        case D3DRS_ZENABLE:
            // ApplyRasterState also reads attachedDepth_, so the depth test follows the
            // framebuffer change.
            dirty_ |= kDirtyRaster | kDirtyFramebuffer;  // depth is attached only when tested
            break;
        case D3DRS_ZFUNC:
        case D3DRS_ZWRITEENABLE:
        case D3DRS_ALPHABLENDENABLE:
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
        case D3DRS_BLENDOP:
        case D3DRS_SEPARATEALPHABLENDENABLE:
        case D3DRS_SRCBLENDALPHA:
        case D3DRS_DESTBLENDALPHA:
        case D3DRS_BLENDOPALPHA:
        case D3DRS_BLENDFACTOR:
        case D3DRS_CULLMODE:
        case D3DRS_FILLMODE:
        case D3DRS_COLORWRITEENABLE:
            dirty_ |= kDirtyRaster;
            break;
        case D3DRS_LIGHTING:
        case D3DRS_SPECULARENABLE:
        case D3DRS_FOGENABLE:
        case D3DRS_FOGTABLEMODE:
        case D3DRS_FOGVERTEXMODE:
        case D3DRS_RANGEFOGENABLE:
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_SHADEMODE:
        case D3DRS_NORMALIZENORMALS:
        case D3DRS_LOCALVIEWER:
        case D3DRS_COLORVERTEX:
        case D3DRS_DIFFUSEMATERIALSOURCE:
        case D3DRS_AMBIENTMATERIALSOURCE:
        case D3DRS_SPECULARMATERIALSOURCE:
        case D3DRS_EMISSIVEMATERIALSOURCE:
            dirty_ |= kDirtyShader;
            break;
        case D3DRS_POINTSIZE:
        case D3DRS_POINTSIZE_MIN:
        case D3DRS_POINTSIZE_MAX:
            Bump(kPointSizeUniforms);
            break;
        case D3DRS_AMBIENT:
            Bump(kMaterialUniforms);
            break;
        case D3DRS_TEXTUREFACTOR:
        case D3DRS_ALPHAREF:
        case D3DRS_ALPHAFUNC:
            Bump(kPixelUniforms);
            break;
        case D3DRS_FOGCOLOR:
        case D3DRS_FOGSTART:
        case D3DRS_FOGEND:
        case D3DRS_FOGDENSITY:
            Bump(kFogUniforms);
            break;
        case D3DRS_LASTPIXEL:
            break;  // read by each line draw, which is never batched
        default:
            // Not read by drawing today; should that change, it is still applied.
            dirty_ |= kDirtyAll;
            // Marking everything dirty and bumping every uniform group is the most expensive path,
            // taken only by states not listed above.
            for (unsigned g = 0; g < kUniformGroupCount; ++g) Bump(static_cast<UniformGroup>(g));
            break;
    }
}

// Computes the wanted GL raster state into r, then compares it with raster_, the copy of what GL
// holds, and issues only the calls that differ. rasterValid_ false forces every call.
void Device::ApplyRasterState() {
    const DWORD* rs = renderStates_;
    GlRaster r;
    // With no depth buffer attached the test is off, whatever ZENABLE says.
    r.depthTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE && attachedDepth_;
    r.depthFunc = GlCompare(rs[D3DRS_ZFUNC]);
    r.depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
    r.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    auto factors = [](DWORD src, DWORD dst, GLenum& s, GLenum& d) {
        // BOTHSRCALPHA and BOTHINVSRCALPHA set both factors from the source value alone and ignore
        // the destination state.
        if (src == D3DBLEND_BOTHSRCALPHA) {
            s = GL_SRC_ALPHA;
            d = GL_ONE_MINUS_SRC_ALPHA;
        } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
            s = GL_ONE_MINUS_SRC_ALPHA;
            d = GL_SRC_ALPHA;
        } else {
            s = GlBlend(src);
            d = GlBlend(dst);
        }
    };
    factors(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], r.blendSrc, r.blendDst);
    r.blendOp = r.blendOpAlpha = GlBlendOp(rs[D3DRS_BLENDOP]);
    // Without separate alpha blending, alpha uses the colour factors and the colour operation.
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
        factors(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], r.blendSrcAlpha,
                r.blendDstAlpha);
        r.blendOpAlpha = GlBlendOp(rs[D3DRS_BLENDOPALPHA]);
    } else {
        r.blendSrcAlpha = r.blendSrc;
        r.blendDstAlpha = r.blendDst;
    }
    r.blendFactor = rs[D3DRS_BLENDFACTOR];
    // Our targets hold Direct3D's rows top first, so a triangle clockwise on the screen is
    // counter-clockwise in GL's window coordinates.
    r.cull = rs[D3DRS_CULLMODE] == D3DCULL_CCW  ? GL_BACK
             : rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT
                                                : GL_NONE;
    r.polygonMode = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                    : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                              : GL_FILL;
    // A target without alpha keeps only the red, green and blue write bits: a COLORWRITEENABLE of
    // 0xF on X8R8G8B8 becomes 0x7.
    const bool alpha = FormatHasAlpha(renderTarget_->desc().Format);
    r.colorMask = rs[D3DRS_COLORWRITEENABLE] & (alpha ? 0xF : 0x7);

    const bool all = !rasterValid_;
    GlRaster& a = raster_;
    if (all || r.depthTest != a.depthTest) {
        if (r.depthTest)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
    }
    // Function and mask are sent only while the test is on. Re-enabling the test forces them,
    // because a.depthTest is false then.
    if (r.depthTest && (all || !a.depthTest || r.depthFunc != a.depthFunc))
        glDepthFunc(r.depthFunc);
    if (r.depthTest && (all || !a.depthTest || r.depthWrite != a.depthWrite))
        glDepthMask(r.depthWrite ? GL_TRUE : GL_FALSE);
    if (all || r.blend != a.blend) {
        if (r.blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
    }
    if (r.blend) {
        if (all || !a.blend || r.blendSrc != a.blendSrc || r.blendDst != a.blendDst ||
            r.blendSrcAlpha != a.blendSrcAlpha || r.blendDstAlpha != a.blendDstAlpha)
            glBlendFuncSeparate(r.blendSrc, r.blendDst, r.blendSrcAlpha, r.blendDstAlpha);
        if (all || !a.blend || r.blendOp != a.blendOp || r.blendOpAlpha != a.blendOpAlpha)
            glBlendEquationSeparate(r.blendOp, r.blendOpAlpha);
        if (all || !a.blend || r.blendFactor != a.blendFactor) {
            float bf[4];
            ColorToFloats(r.blendFactor, bf);
            glBlendColor(bf[0], bf[1], bf[2], bf[3]);
        }
    }
    if (all || r.cull != a.cull) {
        if (r.cull == GL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(r.cull);
        }
    }
    // ES has none: Render draws the edges or vertices itself.
    if (!gl_.es && (all || r.polygonMode != a.polygonMode))
        glPolygonMode(GL_FRONT_AND_BACK, r.polygonMode);
    if (all || r.colorMask != a.colorMask)
        glColorMask((r.colorMask & 1) != 0, (r.colorMask & 2) != 0, (r.colorMask & 4) != 0,
                    (r.colorMask & 8) != 0);
    // Front face, scissor and stencil are set only on a full apply; nothing in this function
    // changes them afterwards.
    if (all) {
        glFrontFace(GL_CCW);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
    }
    // What is not applied while a test or blend is off is applied when it comes back on.
    if (!r.depthTest) {
        // This keeps raster_ equal to what GL really holds. If blending is off while SRCBLEND
        // changes, the factors are sent once blending is turned back on.
        r.depthFunc = a.depthFunc;
        r.depthWrite = a.depthWrite;
    }
    if (!r.blend) {
        r.blendSrc = a.blendSrc;
        r.blendDst = a.blendDst;
        r.blendSrcAlpha = a.blendSrcAlpha;
        r.blendDstAlpha = a.blendDstAlpha;
        r.blendOp = a.blendOp;
        r.blendOpAlpha = a.blendOpAlpha;
        r.blendFactor = a.blendFactor;
    }
    raster_ = r;
    rasterValid_ = true;
}

// Sets the GL viewport and depth range from viewport_, skipping calls whose values match the
// cached glViewport_ and glDepthRange_.
void Device::ApplyViewport(bool pretransformed) {
    // In the window GL counts rows from the bottom; the clip origin turns the picture over.
    const GLint y = upperLeft_ ? static_cast<GLint>(renderTarget_->desc().Height) -
                                     static_cast<GLint>(viewport_.Y + viewport_.Height)
                               : static_cast<GLint>(viewport_.Y);
    const GLint vp[4] = {static_cast<GLint>(viewport_.X), y, static_cast<GLsizei>(viewport_.Width),
                         static_cast<GLsizei>(viewport_.Height)};
    // Pretransformed vertices already carry window depth, so they use the full 0 to 1 range
    // instead of the viewport's MinZ and MaxZ.
    const double range[2] = {pretransformed ? 0.0 : viewport_.MinZ,
                             pretransformed ? 1.0 : viewport_.MaxZ};
    if (!viewportValid_ || std::memcmp(vp, glViewport_, sizeof vp) != 0)
        glViewport(vp[0], vp[1], vp[2], vp[3]);
    if (!viewportValid_ || range[0] != glDepthRange_[0] || range[1] != glDepthRange_[1])
        GlDepthRange(gl_, range[0], range[1]);
    std::memcpy(glViewport_, vp, sizeof vp);
    glDepthRange_[0] = range[0];
    glDepthRange_[1] = range[1];
    viewportValid_ = true;
}

// Uniform storage belongs to each GL program, so versions are tracked per program. A program that
// was not in use while a group changed catches up on its next draw.
void Device::UploadUniforms(Program& p, const ShaderConfig& c, bool shift) {
    const DWORD* rs = renderStates_;
    const Program::Locations& loc = p.loc;
    // True once per group and program until the group's state changes again.
    auto stale = [&](UniformGroup g) {
        // Comparing versions rather than a dirty flag lets many programs each catch up
        // independently.
        if (p.uploaded[g] == versions_[g]) return false;
        p.uploaded[g] = versions_[g];
        return true;
    };
    if (stale(kViewportUniforms))
        glUniform4f(loc.viewport, static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                    static_cast<float>(std::max<DWORD>(viewport_.Width, 1)),
                    static_cast<float>(std::max<DWORD>(viewport_.Height, 1)));
    // Half a pixel moves Direct3D's integer pixel centres onto GL's; the 1/64 less keeps line ends
    // off the exact centres, where rasterizers break the diamond-exit tie differently.
    const float half = shift ? 0.5f - 1.0f / 64.0f : 0.0f;
    // The shift follows the draw type rather than a state group, so it is compared directly
    // against the program's last value.
    if (p.shift != half) {
        glUniform2f(loc.shift, half, half);
        p.shift = half;
    }
    if (stale(kPointSizeUniforms)) {
        float size = AsFloat(rs[D3DRS_POINTSIZE]);
        const float minSize = AsFloat(rs[D3DRS_POINTSIZE_MIN]),
                    maxSize = AsFloat(rs[D3DRS_POINTSIZE_MAX]);
        // The negated comparisons also catch NaN: a NaN size takes the minimum, and a NaN or sub-1
        // result ends at 1. A maximum of 0 or less means no upper cap. Example: size 0.5, min 1,
        // max 64 gives 1.
        if (!(size >= minSize)) size = minSize;
        if (maxSize > 0 && size > maxSize) size = maxSize;
        if (!(size >= 1.0f)) size = 1.0f;
        glUniform1f(loc.pointSize, size);
    }
    // For pretransformed draws stale is never called, so the group stays stale and uploads on the
    // next transformed draw with this program.
    if (!c.pretransformed && stale(kTransformUniforms)) {
        const D3DXMATRIX world = TransformOf(D3DTS_WORLD), view = TransformOf(D3DTS_VIEW),
                         proj = TransformOf(D3DTS_PROJECTION);
        // Row-vector order: world, then view, then projection.
        const D3DXMATRIX wv = world * view;
        const D3DXMATRIX wvp = wv * proj;
        glUniformMatrix4fv(loc.wvp, 1, GL_FALSE, &wvp.m[0][0]);
        glUniformMatrix4fv(loc.wv, 1, GL_FALSE, &wv.m[0][0]);
        D3DXMATRIX inv;
        D3DXMATRIX normal = wv;
        // The normal matrix is the inverse transpose of world-view. If world-view is singular,
        // world-view itself is used. Only its upper-left 3x3 is sent, copied row by row.
        if (D3DXMatrixInverse(&inv, nullptr, &wv)) D3DXMatrixTranspose(&normal, &inv);
        float n3[9];
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) n3[r * 3 + col] = normal.m[r][col];
        glUniformMatrix3fv(loc.normalMat, 1, GL_FALSE, n3);
    }
    if (stale(kTexMatUniforms)) {
        for (unsigned i = 0; i < c.stageCount; ++i) {
            // Stages without transform flags get no matrix upload.
            if ((c.stages[i].transformFlags & 0xFF) == 0) continue;
            const D3DXMATRIX t = TransformOf(D3DTS_TEXTURE0 + i);
            glUniformMatrix4fv(loc.texMat[i], 1, GL_FALSE, &t.m[0][0]);
        }
    }
    if (stale(kStageConstUniforms)) {
        for (unsigned i = 0; i < c.stageCount; ++i) {
            float k[4];
            ColorToFloats(stageStates_[i][D3DTSS_CONSTANT], k);
            glUniform4fv(loc.stageConst[i], 1, k);
        }
    }
    if (c.lighting && stale(kMaterialUniforms)) {
        glUniform4fv(loc.matDiffuse, 1, &material_.Diffuse.r);
        glUniform4fv(loc.matAmbient, 1, &material_.Ambient.r);
        glUniform4fv(loc.matSpecular, 1, &material_.Specular.r);
        glUniform4fv(loc.matEmissive, 1, &material_.Emissive.r);
        glUniform1f(loc.matPower, material_.Power);
        float amb[4];
        ColorToFloats(rs[D3DRS_AMBIENT], amb);
        glUniform4fv(loc.globalAmbient, 1, amb);
    }
    if (c.lighting && stale(kLightUniforms)) {
        const D3DXMATRIX view = TransformOf(D3DTS_VIEW);
        unsigned n = 0;
        for (const auto& [index, slot] : lights_) {
            // The same filter and limit as BuildConfig, so uniform slot n matches lightTypes[n].
            if (!slot.enabled || n >= c.lightCount) continue;
            const D3DLIGHT9& l = slot.light;
            glUniform4fv(loc.lightDiffuse[n], 1, &l.Diffuse.r);
            glUniform4fv(loc.lightSpecular[n], 1, &l.Specular.r);
            glUniform4fv(loc.lightAmbient[n], 1, &l.Ambient.r);
            // Lights are given in world space; the shader lights in camera space.
            D3DXVECTOR3 pos(l.Position), dir(l.Direction);
            D3DXVec3TransformCoord(&pos, &pos, &view);
            D3DXVec3TransformNormal(&dir, &dir, &view);
            glUniform3f(loc.lightPos[n], pos.x, pos.y, pos.z);
            glUniform3f(loc.lightDir[n], dir.x, dir.y, dir.z);
            // A range of 0 or less is sent as effectively unlimited.
            glUniform1f(loc.lightRange[n], l.Range > 0 ? l.Range : 1e30f);
            glUniform3f(loc.lightAtten[n], l.Attenuation0, l.Attenuation1, l.Attenuation2);
            // The shader receives cosines of the half angles: Theta for the inner cone, Phi for
            // the outer one.
            glUniform3f(loc.lightSpot[n], std::cos(l.Theta / 2), std::cos(l.Phi / 2), l.Falloff);
            ++n;
        }
    }
    if (stale(kPixelUniforms)) {
        float tf[4];
        ColorToFloats(rs[D3DRS_TEXTUREFACTOR], tf);
        glUniform4fv(loc.tFactor, 1, tf);
        // Only the low byte of ALPHAREF counts, sent as 0 to 255. ALPHAFUNC is sent as its raw
        // comparison value.
        glUniform1f(loc.alphaRef, static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF));
        glUniform1i(loc.alphaFunc, static_cast<GLint>(rs[D3DRS_ALPHAFUNC]));
    }
    if (c.fogEnable && stale(kFogUniforms)) {
        float fc[4];
        ColorToFloats(rs[D3DRS_FOGCOLOR], fc);
        glUniform4fv(loc.fogColor, 1, fc);
        glUniform3f(loc.fogParams, AsFloat(rs[D3DRS_FOGSTART]), AsFloat(rs[D3DRS_FOGEND]),
                    AsFloat(rs[D3DRS_FOGDENSITY]));
    }
}

// Binds each stage's texture to its unit and refreshes the sampler parameters of stages flagged
// dirty. The GL binding caches keep repeat binds free.
void Device::BindTextures(const ShaderConfig& c) {
    GLuint ids[D3D_MAX_TEXTURE_STAGES] = {};
    // Uploads first: they use unit 0 and leave it holding the uploaded texture.
    for (unsigned i = 0; i < c.stageCount; ++i) {
        // Cleared every call, so a stage without an array texture reports layer 0.
        constLayers_[i] = 0.0f;
        if (!c.stages[i].textureBound) continue;
        auto* t = static_cast<Texture*>(textures_[i]);
        // Prepare returns the GL name; 0 leaves the stage unbound in the loop below.
        ids[i] = t->Prepare();
        if (t->arrayBacked()) constLayers_[i] = static_cast<float>(t->arrayLayer());
    }
    // Each unit's sampler object is bound once. From then on only the sampler parameters change.
    if (!samplersBound_) {
        for (GLuint i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) glBindSampler(i, samplers_[i]);
        samplersBound_ = true;
    }
    bool unitMoved = false;
    for (unsigned i = 0; i < c.stageCount; ++i) {
        if (!ids[i]) continue;
        // Each unit keeps a 2D and an array binding; the stage's sampler type picks one.
        const bool array = c.stages[i].textureArray != 0;
        // 2D and array bindings on one unit are cached separately, because GL keeps both and the
        // shader's sampler type picks one.
        GLuint& bound = array ? boundArrays_[i] : boundTextures_[i];
        if (bound != ids[i]) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(array ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D, ids[i]);
            bound = ids[i];
            unitMoved = unitMoved || i != 0;
        }
        // Parameters are applied only for stages with a texture. A stage without one keeps its
        // dirty flag until it has a texture.
        if (!samplersDirty_[i]) continue;
        const DWORD* ss = samplerStates_[i];
        const GLuint s = samplers_[i];
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GlAddress(ss[D3DSAMP_ADDRESSU], gl_));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GlAddress(ss[D3DSAMP_ADDRESSV], gl_));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GlAddress(ss[D3DSAMP_ADDRESSW], gl_));
        if (!gl_.es) {
            float border[4];
            ColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
            glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
        }
        // Every filter at or above LINEAR, anisotropic included, becomes GL_LINEAR.
        const bool magLinear = ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
        const bool minLinear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        GLint minFilter;
        switch (ss[D3DSAMP_MIPFILTER]) {
            case D3DTEXF_NONE:
                minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
                break;
            case D3DTEXF_POINT:
                minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
                break;
            default:
                minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
                break;
        }
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, minFilter);
        // MAXMIPLEVEL is the largest mip allowed, which GL expresses as the minimum LOD: 2 means
        // sampling starts at level 2.
        glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]));
        if (!gl_.es)
            glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, AsFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
        else if (AsFloat(ss[D3DSAMP_MIPMAPLODBIAS]) != 0.0f)
            NoteEsDifference("GL ES samplers have no LOD bias: D3DSAMP_MIPMAPLODBIAS is ignored");
        samplersDirty_[i] = false;
    }
    // The resource code binds on unit 0 and expects to find it active.
    if (unitMoved) glActiveTexture(GL_TEXTURE0);
}

// Array layers reach the shader as constant vertex attributes. Layer 0 can also be fed per vertex
// elsewhere (layer0PerVertex_), so that array is disabled first, or the constant would be ignored.
void Device::ApplyLayerAttributes() {
    if (layerAttribsValid_ && !layer0PerVertex_ &&
        std::memcmp(constLayers_, appliedLayers_, sizeof constLayers_) == 0)
        return;
    if (layer0PerVertex_ || !layerAttribsValid_) glDisableVertexAttribArray(kLayerAttribute);
    layer0PerVertex_ = false;
    const float* l = constLayers_;
    glVertexAttrib1f(kLayerAttribute, l[0]);
    // Layers 1 to 4 and 5 to 7 are packed into two vec4 attributes; the last component is unused.
    glVertexAttrib4f(kLayersAttribute1, l[1], l[2], l[3], l[4]);
    glVertexAttrib4f(kLayersAttribute5, l[5], l[6], l[7], 0.0f);
    std::memcpy(appliedLayers_, constLayers_, sizeof constLayers_);
    layerAttribsValid_ = true;
}

// Points the fixed attribute locations (0 position, 1 normal, 2 diffuse, 3 specular, 4 point size,
// 5 to 12 texture sets) into the buffer. Absent attributes get constants instead. The cache key
// uses fvf rather than the layout, because the layout is decoded from it.
void Device::SetupAttributes(GLuint buffer, DWORD fvf, const VertexLayout& l, UINT stride,
                             std::size_t base) {
    if (attribs_.valid && attribs_.buffer == buffer && attribs_.fvf == fvf &&
        attribs_.stride == stride && attribs_.base == base)
        return;
    attribs_ = {true, buffer, fvf, stride, base};
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    auto ptr = [&](int offset) {
        // With a buffer bound, GL reads the "pointer" as a byte offset into it.
        return reinterpret_cast<const void*>(base + static_cast<std::size_t>(offset));
    };
    const GLsizei st = static_cast<GLsizei>(stride);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, l.positionSize, GL_FLOAT, GL_FALSE, st, ptr(0));
    if (l.normalOffset >= 0) {
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, st, ptr(l.normalOffset));
    } else {
        glDisableVertexAttribArray(1);
        glVertexAttrib3f(1, 0, 0, 0);
    }
    // Colours are stored B, G, R, A in memory: GL_BGRA reads them in that order. ES reads them
    // as they lie and its shaders swap red and blue.
    const GLint colorSize = gl_.es ? 4 : GL_BGRA;
    if (l.diffuseOffset >= 0) {
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, colorSize, GL_UNSIGNED_BYTE, GL_TRUE, st, ptr(l.diffuseOffset));
    } else {
        glDisableVertexAttribArray(2);
        // A vertex without diffuse colour reads opaque white, and one without specular reads zero.
        glVertexAttrib4f(2, 1, 1, 1, 1);
    }
    if (l.specularOffset >= 0) {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, colorSize, GL_UNSIGNED_BYTE, GL_TRUE, st, ptr(l.specularOffset));
    } else {
        glDisableVertexAttribArray(3);
        glVertexAttrib4f(3, 0, 0, 0, 0);
    }
    if (l.psizeOffset >= 0) {
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, st, ptr(l.psizeOffset));
    } else {
        glDisableVertexAttribArray(4);
        glVertexAttrib1f(4, 1);
    }
    for (int i = 0; i < 8; ++i) {
        const GLuint loc = static_cast<GLuint>(5 + i);
        if (i < l.texCount) {
            glEnableVertexAttribArray(loc);
            glVertexAttribPointer(loc, l.texSize[i], GL_FLOAT, GL_FALSE, st, ptr(l.texOffset[i]));
        } else {
            glDisableVertexAttribArray(loc);
            // A missing coordinate set reads (0, 0, 0, 1).
            glVertexAttrib4f(loc, 0, 0, 0, 1);
        }
    }
}

// Only names are created here. Storage comes on first upload, since a size of 0 forces the
// allocation branch in StreamUpload.
void Device::CreateStreamRing(StreamRing& ring) {
    glGenBuffers(2, ring.ids);
    ring.id = ring.ids[0];
}

// Resetting to StreamRing{} zeroes the sizes and position, so a ring created again starts fresh.
void Device::DestroyStreamRing(StreamRing& ring) {
    for (GLsync& fence : ring.fences)
        if (fence) glDeleteSync(std::exchange(fence, nullptr));
    glDeleteBuffers(2, ring.ids);
    ring = StreamRing{};
}

// Fences every buffer that was switched away from since the last call. A later switch back can
// then test whether the GPU is done with it instead of orphaning it.
void Device::FenceLeftStreamBuffers() {
    for (StreamRing* ring : {&vertexRing_, &indexRing_})
        for (unsigned i = 0; i < 2; ++i)
            if (ring->left[i]) {
                if (ring->fences[i]) glDeleteSync(ring->fences[i]);
                ring->fences[i] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
                ring->left[i] = false;
            }
}

// Copies data into the ring and returns its byte offset in the buffer now bound to target. Within
// one buffer the writes only move forward; when one fills, writing goes on in the other.
std::size_t Device::StreamUpload(StreamRing& ring, GLenum target, const void* data,
                                 std::size_t bytes, std::size_t align) {
    glBindBuffer(target, ring.id);
    const std::size_t floor = target == GL_ARRAY_BUFFER ? kVertexRingBytes : kIndexRingBytes;
    // Rounds the position up to the alignment: pos 10 with align 4 gives 12.
    std::size_t at = (ring.pos + align - 1) / align * align;
    if (ring.sizes[ring.current] == 0 || at + bytes > ring.sizes[ring.current]) {
        if (ring.sizes[ring.current] != 0) {
            // Full: go on in the other buffer; this one is fenced after the frame's Present.
            ring.left[ring.current] = true;
            ring.current ^= 1u;
            ring.id = ring.ids[ring.current];
            glBindBuffer(target, ring.id);
        }
        GLsync& fence = ring.fences[ring.current];
        // A buffer counts as idle only when its fence exists, has signalled, and it was not left
        // again in this frame. First use has no fence, so it always allocates.
        const bool idle = !ring.left[ring.current] && fence &&
                          glClientWaitSync(fence, 0, 0) != GL_TIMEOUT_EXPIRED;  // no waiting
        if (fence) glDeleteSync(std::exchange(fence, nullptr));
        ring.left[ring.current] = false;
        std::size_t& size = ring.sizes[ring.current];
        // Orphaning gives the buffer at least the ring's floor size, and more if one upload is
        // bigger, so a large upload sizes the buffer to fit it.
        if (!idle || size < bytes) {
            // Draws may still read it (or it is too small): orphan the storage, so that they
            // keep the old one while we write to fresh memory.
            size = std::max(floor, bytes);
            glBufferData(target, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
        }
        at = 0;
    }
    // WebGL 2 maps no buffers (emscripten has no mapping without full ES 3 emulation); an ES
    // context copies as the browser does.
#ifdef __EMSCRIPTEN__
    glBufferSubData(target, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
#else
    // The unsynchronized write relies on the range past ring.pos not being read by queued draws,
    // since a buffer is reused only after an idle fence or orphaning. If mapping fails,
    // glBufferSubData does the copy.
    void* dst =
        gl_.es ? nullptr
               : glMapBufferRange(
                     target, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes),
                     GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (dst) {
        std::memcpy(dst, data, bytes);
        glUnmapBuffer(target);
    } else {
        glBufferSubData(target, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
    }
#endif
    ring.pos = at + bytes;
    return at;
}

// Bits 0 to 7 mark stages with a texture and bits 16 to 23 those whose texture is array-backed.
// PrepareDraw compares the mask to detect a config change.
std::uint32_t Device::TextureMask() const {
    std::uint32_t mask = 0;
    for (unsigned i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) {
        if (!textures_[i]) continue;
        mask |= 1u << i;
        // Array and 2D textures need differently typed samplers.
        if (static_cast<Texture*>(textures_[i])->arrayBacked()) mask |= 1u << (16 + i);
    }
    return mask;
}

// Order matters: the framebuffer first, then config and program, raster state, viewport, program
// use, uniforms, textures and layers. dirty_ is cleared only when all of them succeed, so a failed
// draw leaves the flags for the next one.
bool Device::PrepareDraw(const VertexLayout& layout, bool shift, bool whiteDiffuse) {
    // The window has no depth buffer of ours: a depth-tested draw goes on in the texture.
    if (InWindow(renderTarget_) && depthStencil_ && renderStates_[D3DRS_ZENABLE] != D3DZB_FALSE &&
        depthStencil_->desc().Width >= renderTarget_->desc().Width &&
        depthStencil_->desc().Height >= renderTarget_->desc().Height)
        BackBufferToTexture();
    if (!PrepareFramebuffer()) return false;
    const std::uint32_t textures = TextureMask();
    // The config is rebuilt when shader state, the FVF, the texture mask or the white-diffuse
    // choice changes, or when there is no program yet.
    if ((dirty_ & kDirtyShader) || !program_ || configFvf_ != fvf_ || configTextures_ != textures ||
        configWhite_ != whiteDiffuse) {
        config_ = BuildConfig(layout, whiteDiffuse);
        program_ = ProgramFor(config_);
        configFvf_ = fvf_;
        configTextures_ = textures;
        configWhite_ = whiteDiffuse;
        if (!program_) return false;
    }
    if (!rasterValid_ || (dirty_ & kDirtyRaster)) ApplyRasterState();
    ApplyViewport(layout.pretransformed);
    if (usedProgram_ != program_->id) {
        glUseProgram(program_->id);
        usedProgram_ = program_->id;
    }
    UploadUniforms(*program_, config_, shift);
    BindTextures(config_);
    ApplyLayerAttributes();
    dirty_ = 0;
    return true;
}

// Builds a 32-bit index list in esIndices_ with the base vertex added, consecutive from
// firstVertex for unindexed draws, and uploads it to the index ring. indexCount, indexType and
// indexOffset are overwritten to describe the new list.
GLenum Device::RewriteIndicesForEs(D3DPRIMITIVETYPE type, UINT firstVertex, UINT vertexCount,
                                   UINT& indexCount, GLenum& indexType, std::size_t& indexOffset,
                                   INT baseVertex, const void* indices) {
    std::vector<std::uint32_t>& ids = esIndices_;
    const bool indexed = indexCount > 0;
    const UINT count = indexed ? indexCount : vertexCount;
    const std::size_t isize = indexType == GL_UNSIGNED_INT ? 4 : 2;
    ids.resize(count);
    for (UINT k = 0; k < count; ++k) {
        if (!indexed) {
            ids[k] = firstVertex + k;
            continue;
        }
        std::uint32_t v = 0;
        if (isize == 4) {
            std::memcpy(&v, static_cast<const std::uint8_t*>(indices) + k * 4, 4);
        } else {
            std::uint16_t s;
            std::memcpy(&s, static_cast<const std::uint8_t*>(indices) + k * 2, 2);
            v = s;
        }
        // The callers checked that every index plus the base names a vertex.
        ids[k] = static_cast<std::uint32_t>(static_cast<std::int64_t>(v) + baseVertex);
    }
    GLenum mode = GlMode(type);
    const bool triangles =
        type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN;
    const DWORD fill = renderStates_[D3DRS_FILLMODE];
    if (triangles && fill == D3DFILL_WIREFRAME) {
        NoteEsDifference(
            "GL ES has no polygon mode: wireframe triangles are drawn as lines along their "
            "edges (back faces are not culled)");
        std::vector<std::uint32_t> edges;
        const UINT triangleCount =
            type == D3DPT_TRIANGLELIST ? count / 3 : (count >= 3 ? count - 2 : 0);
        edges.reserve(static_cast<std::size_t>(triangleCount) * 6);
        for (UINT t = 0; t < triangleCount; ++t) {
            std::uint32_t a, b, c;
            if (type == D3DPT_TRIANGLELIST) {
                a = ids[3 * t], b = ids[3 * t + 1], c = ids[3 * t + 2];
            } else if (type == D3DPT_TRIANGLESTRIP) {
                a = ids[t], b = ids[t + 1], c = ids[t + 2];
            } else {
                // Every fan triangle shares ids[0].
                a = ids[0], b = ids[t + 1], c = ids[t + 2];
            }
            edges.insert(edges.end(), {a, b, b, c, c, a});
        }
        ids.swap(edges);
        mode = GL_LINES;
    } else if (triangles && fill == D3DFILL_POINT) {
        NoteEsDifference(
            "GL ES has no polygon mode: point-filled triangles are drawn as points at their "
            "vertices (back faces are not culled)");
        mode = GL_POINTS;
    } else if (triangles && renderStates_[D3DRS_SHADEMODE] == D3DSHADE_FLAT) {
        // Flat shading takes each triangle's first vertex (a fan's second, as GL's first-vertex
        // convention has it); ES takes the last. Each triangle is turned round, its winding kept,
        // until that vertex comes last.
        NoteEsDifference(
            "GL ES has no provoking-vertex choice: flat-shaded triangles are listed again with "
            "the vertex that gives the colour last (flat lines take their last vertex's colour)");
        std::vector<std::uint32_t> turned;
        const UINT triangleCount =
            type == D3DPT_TRIANGLELIST ? count / 3 : (count >= 3 ? count - 2 : 0);
        turned.reserve(static_cast<std::size_t>(triangleCount) * 3);
        for (UINT t = 0; t < triangleCount; ++t) {
            // Each output is a rotation of the GL triangle, so the winding is kept. The list (a,
            // b, c) becomes (b, c, a); odd strip triangles, which GL draws as (t+1, t, t+2),
            // become (t+2, t+1, t); the fan triangle (0, t+1, t+2) becomes (t+2, 0, t+1).
            if (type == D3DPT_TRIANGLELIST)
                turned.insert(turned.end(), {ids[3 * t + 1], ids[3 * t + 2], ids[3 * t]});
            else if (type == D3DPT_TRIANGLESTRIP && t % 2 == 0)
                turned.insert(turned.end(), {ids[t + 1], ids[t + 2], ids[t]});
            else if (type == D3DPT_TRIANGLESTRIP)
                turned.insert(turned.end(), {ids[t + 2], ids[t + 1], ids[t]});
            else
                turned.insert(turned.end(), {ids[t + 2], ids[0], ids[t + 1]});
        }
        ids.swap(turned);
        mode = GL_TRIANGLES;
    }
    // In the remaining cases the list is only flattened, for example to fold in a base vertex, and
    // the primitive mode is kept.
    indexCount = static_cast<UINT>(ids.size());
    indexType = GL_UNSIGNED_INT;
    // An empty list uploads nothing; Render then returns without drawing.
    indexOffset = ids.empty() ? 0
                              : StreamUpload(indexRing_, GL_ELEMENT_ARRAY_BUFFER, ids.data(),
                                             ids.size() * 4, 4);
    return mode;
}

// Issues one draw: prepares state, rewrites indices on ES where GL ES cannot do what the draw
// needs, points the attributes at the vertex data, and draws. With LASTPIXEL, line draws get extra
// end points.
void Device::Render(D3DPRIMITIVETYPE type, const VertexLayout& layout, UINT stride, GLuint buffer,
                    std::size_t vertexBase, UINT firstVertex, UINT vertexCount, UINT indexCount,
                    GLenum indexType, std::size_t indexOffset, INT baseVertex,
                    const void* indices) {
    const bool lines = type == D3DPT_POINTLIST || type == D3DPT_LINELIST || type == D3DPT_LINESTRIP;
    const bool solid = renderStates_[D3DRS_FILLMODE] == D3DFILL_SOLID;
    // Points and lines sample pixel centres at integers in Direct3D, at half-integers in GL.
    const bool shift = lines || !solid;
    if (!PrepareDraw(layout, shift)) return;
    GLenum mode = GlMode(type);
    if (gl_.es) {
        // No base vertex: the attributes start that many vertices later instead, unless that
        // would be before the buffer's start.
        if (indexCount > 0 && baseVertex != 0) {
            const std::int64_t moved = static_cast<std::int64_t>(vertexBase) +
                                       static_cast<std::int64_t>(baseVertex) * stride;
            if (moved >= 0) {
                vertexBase = static_cast<std::size_t>(moved);
                baseVertex = 0;
            }
        }
        const bool flat = renderStates_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
        // The rewrite is needed when a base vertex remains, or for triangles that are not
        // solid-filled or are flat-shaded.
        if (baseVertex != 0 || (!lines && (!solid || flat))) {
            // The rewrite reads indices on the CPU; without them the draw is dropped.
            if (indexCount > 0 && !indices) return;
            mode = RewriteIndicesForEs(type, firstVertex, vertexCount, indexCount, indexType,
                                       indexOffset, baseVertex, indices);
            baseVertex = 0;
            if (indexCount == 0) return;
        }
    }
    // Attributes are set after the ES adjustment because vertexBase may have moved.
    SetupAttributes(buffer, fvf_, layout, stride, vertexBase);
    // Computed after any rewrite, which switches the indices to 32-bit.
    const std::size_t isize = indexType == GL_UNSIGNED_INT ? 4 : 2;
    if (indexCount > 0 && gl_.es) {
        glDrawElements(mode, static_cast<GLsizei>(indexCount), indexType,
                       reinterpret_cast<const void*>(indexOffset));
    } else if (indexCount > 0) {
        glDrawElementsBaseVertex(mode, static_cast<GLsizei>(indexCount), indexType,
                                 reinterpret_cast<const void*>(indexOffset), baseVertex);
    } else {
        glDrawArrays(mode, static_cast<GLint>(firstVertex), static_cast<GLsizei>(vertexCount));
    }
    // The last pixel of a line is left out by the line rule; LASTPIXEL puts it back.
    if ((type == D3DPT_LINELIST || type == D3DPT_LINESTRIP) && renderStates_[D3DRS_LASTPIXEL]) {
        glUniform1f(program_->loc.pointSize, 1.0f);
        program_->uploaded[kPointSizeUniforms] = 0;
        const UINT count = indexCount > 0 ? indexCount : vertexCount;
        for (UINT k = 0; k < count; ++k) {
            const bool end = type == D3DPT_LINESTRIP ? k + 1 == count : (k % 2) == 1;
            if (!end) continue;
            if (indexCount > 0 && gl_.es)
                glDrawElements(GL_POINTS, 1, indexType,
                               reinterpret_cast<const void*>(indexOffset + k * isize));
            else if (indexCount > 0)
                glDrawElementsBaseVertex(GL_POINTS, 1, indexType,
                                         reinterpret_cast<const void*>(indexOffset + k * isize),
                                         baseVertex);
            else
                glDrawArrays(GL_POINTS, static_cast<GLint>(firstVertex + k), 1);
        }
    }
    CheckGlErrors("Render");
}

}  // namespace vemtrax::gpu
