// GLSL programs generated from the fixed-function state: vertex transform, lighting, texture
// coordinate generation, the texture-stage combiners, specular, fog and alpha test.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gpu/gpu_internal.h"
#include "platform/gpu/gpu_log.h"

namespace vemtrax::gpu {

namespace {

// Decimal text of v, used to build GLSL identifiers such as uTex3 and array indices such as
// uLightPos[5] in the generated source.
std::string Number(unsigned v) {
    return std::to_string(v);
}

// The first line of each dialect. ES has no default float precision in fragment shaders and none
// at all for array samplers; highp everywhere matches the core dialect's arithmetic.
const char* kCoreHeader = "#version 330 core\n";
const char* kEsHeader =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n"
    "precision highp sampler2D;\nprecision highp sampler2DArray;\n";

// Vertex colours are stored B, G, R, A in memory. The core dialect has GL read them in that order
// (a GL_BGRA attribute size); ES has no such size, so it reads the bytes as they lie and the
// shader puts red and blue back.
const char* kCoreColorInputs = R"(layout(location = 2) in vec4 aDiffuse;
layout(location = 3) in vec4 aSpecular;
)";
// The two #defines let every later line of generated source say aDiffuse and aSpecular in both
// dialects, so no other code needs to know which dialect is being built.
const char* kEsColorInputs = R"(layout(location = 2) in vec4 aDiffuseBgra;
layout(location = 3) in vec4 aSpecularBgra;
#define aDiffuse (aDiffuseBgra.bgra)
#define aSpecular (aSpecularBgra.bgra)
)";

// FindUniforms looks these uniform names up again by string, so renaming one here means renaming
// it there too. Locations 2 and 3 come from the colour inputs and 13 to 15 from ArrayLayerOutputs,
// which is why the numbers here skip them.
const char* kVertexInputs = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 4) in float aPSize;
layout(location = 5) in vec4 aTex0;
layout(location = 6) in vec4 aTex1;
layout(location = 7) in vec4 aTex2;
layout(location = 8) in vec4 aTex3;
layout(location = 9) in vec4 aTex4;
layout(location = 10) in vec4 aTex5;
layout(location = 11) in vec4 aTex6;
layout(location = 12) in vec4 aTex7;
uniform vec4 uViewport;
uniform vec2 uShift;
uniform mat4 uWVP;
uniform mat4 uWV;
uniform mat3 uNormalMat;
uniform mat4 uTexMat[8];
uniform float uPointSize;
uniform vec4 uMatDiffuse;
uniform vec4 uMatAmbient;
uniform vec4 uMatSpecular;
uniform vec4 uMatEmissive;
uniform float uMatPower;
uniform vec4 uGlobalAmbient;
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec4 uLightAmbient[8];
uniform vec3 uLightPos[8];
uniform vec3 uLightDir[8];
uniform float uLightRange[8];
uniform vec3 uLightAtten[8];
uniform vec3 uLightSpot[8];
)";

// Texture coordinates as the fixed-function pipeline extends them before a texture transform.
std::string ExpandCoords(unsigned set, unsigned size) {
    // The first missing component becomes 1.0 and the rest 0.0. For example, size 2 gives (u, v,
    // 1, 0), so the texture matrix's third column, multiplied by that 1, acts as a translation for
    // a two-component set.
    const std::string a = "aTex" + Number(set);
    switch (size) {
        case 1:
            return "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
        case 2:
            return "vec4(" + a + ".xy, 1.0, 0.0)";
        case 3:
            return "vec4(" + a + ".xyz, 1.0)";
        case 4:
            return a;
        default:
            // A size outside 1..4 does not read the attribute at all and yields the constant (0,
            // 0, 1, 0).
            return "vec4(0.0, 0.0, 1.0, 0.0)";
    }
}

// Stages whose texture is a layer of an array texture: the vertex shader passes the layer on
// (stage 0's may change per vertex within one draw) and the stage samples a sampler2DArray, which
// rounds it. The layer is interpolated with perspective like the other inputs. Flat would keep
// Mesa's software rasterizer off its rectangle path; without perspective, Mesa's clipper places
// the value at a new vertex by the ratio of screen positions along the cut edge, undefined when
// its ends share a screen column or one lies in the eye plane, and a NaN layer reads layer 0.
bool AnyArrayStage(const ShaderConfig& c) {
    // Only stages below stageCount are checked, and a stage counts only if its texture is both
    // bound and an array.
    for (unsigned i = 0; i < c.stageCount; ++i)
        if (c.stages[i].textureBound && c.stages[i].textureArray) return true;
    return false;
}

std::string ArrayLayerOutputs(const ShaderConfig& c) {
    if (!AnyArrayStage(c)) return "";
    // The three layer attributes are declared once any stage samples an array. aLayer0 carries
    // stage 0's layer, aLayers1 carries stages 1 to 4, and aLayers5 carries stages 5 to 7, as
    // kSource in ArrayLayerAssignments maps them.
    std::string s =
        "layout(location = 13) in float aLayer0;\nlayout(location = 14) in vec4 aLayers1;\n"
        "layout(location = 15) in vec4 aLayers5;\n";
    for (unsigned i = 0; i < c.stageCount; ++i)
        if (c.stages[i].textureBound && c.stages[i].textureArray)
            s += "out float vLayer" + Number(i) + ";\n";
    return s;
}

std::string ArrayLayerAssignments(const ShaderConfig& c) {
    // The table is indexed by stage number, so stage 5 reads aLayers5.x. The index stays inside
    // the table only while stageCount is at most eight.
    static const char* kSource[8] = {"aLayer0",    "aLayers1.x", "aLayers1.y", "aLayers1.z",
                                     "aLayers1.w", "aLayers5.x", "aLayers5.y", "aLayers5.z"};
    std::string s;
    for (unsigned i = 0; i < c.stageCount; ++i)
        if (c.stages[i].textureBound && c.stages[i].textureArray)
            s += "    vLayer" + Number(i) + " = " + kSource[i] + ";\n";
    return s;
}

// This must agree with SampleCoords. An array stage gets a sampler2DArray plus its interpolated
// layer input, and any other stage gets a plain sampler2D.
std::string SamplerDeclaration(const StageConfig& st, unsigned i) {
    if (st.textureBound && st.textureArray)
        return "in float vLayer" + Number(i) + ";\nuniform sampler2DArray uTex" + Number(i) + ";\n";
    return "uniform sampler2D uTex" + Number(i) + ";\n";
}

std::string SampleCoords(const StageConfig& st, unsigned i, const std::string& coords) {
    // FragmentShader calls this only for stages with a bound texture, so textureArray alone
    // decides the form. An array lookup takes the layer as its third coordinate, for example
    // vec3(vTex2.xy, vLayer2).
    if (st.textureArray) return "vec3(" + coords + ", vLayer" + Number(i) + ")";
    return coords;
}

// A vertex colour is used only when the source names it and the vertex actually carries that
// colour. A request for a colour the vertex lacks falls back to the material uniform.
std::string MaterialSource(unsigned source, const ShaderConfig& c, const char* material) {
    if (source == D3DMCS_COLOR1 && c.hasDiffuse) return "aDiffuse";
    if (source == D3DMCS_COLOR2 && c.hasSpecular) return "aSpecular";
    return material;
}

std::string VertexShader(const ShaderConfig& c, bool es) {
    // FragmentShader declares its colour inputs with the same qualifier, so the two stages agree
    // on interpolation.
    const std::string flat = c.flatShade ? "flat " : "";
    std::string s = es ? kEsHeader : kCoreHeader;
    s += es ? kEsColorInputs : kCoreColorInputs;
    s += kVertexInputs;
    s += ArrayLayerOutputs(c);
    s += flat + "out vec4 vDiffuse;\n" + flat + "out vec4 vSpecular;\nout float vFogDist;\n";
    // Every stage gets a coordinate output, even one without a texture, because the loop at the
    // end of main writes vTex for every stage.
    for (unsigned i = 0; i < c.stageCount; ++i) s += "out vec4 vTex" + Number(i) + ";\n";
    s += "void main() {\n";
    s += ArrayLayerAssignments(c);
    // These are the values the pretransformed path leaves in place: P at the eye and N facing +z,
    // so texture-coordinate generation still has something to read.
    s += "    vec3 P = vec3(0.0);\n    vec3 N = vec3(0.0, 0.0, 1.0);\n";
    // Example: with uViewport (0, 0, 640, 480) and no shift, pixel x 320 gives ndc 0 and row 0
    // gives -1. An rhw of 0.5 makes w 2 and scales xyz by 2, which the divide undoes. A
    // non-positive rhw uses w 1. The screen depth doubles as the fog distance, and the vertex
    // colours pass through unlit.
    if (c.pretransformed) {
        // Screen pixels (y down, row 0 at the top of our render targets) to clip space; 1/rhw
        // becomes w so that interpolation stays perspective-correct.
        s += R"(    float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;
    vec2 ndc = (aPos.xy + uShift - uViewport.xy) / uViewport.zw * 2.0 - 1.0;
    gl_Position = vec4(ndc * w, (2.0 * aPos.z - 1.0) * w, w);
    vFogDist = aPos.z;
    vDiffuse = aDiffuse;
    vSpecular = aSpecular;
)";
    } else {
        // positionW decides whether the attribute's own w is kept or w is forced to 1.
        s +=
            std::string("    vec4 pos = ") + (c.positionW ? "aPos" : "vec4(aPos.xyz, 1.0)") + ";\n";
        // Direct3D clip space has y up and z in 0..w; our targets store the top row first.
        s += R"(    vec4 clip = uWVP * pos;
    clip.y = -clip.y;
    clip.z = 2.0 * clip.z - clip.w;
    clip.xy += uShift * 2.0 / uViewport.zw * clip.w;
    gl_Position = clip;
    P = (uWV * pos).xyz;
)";
        // Without normalisation, a scaling world-view matrix leaves N longer or shorter than 1,
        // and every lighting dot product scales with it.
        s += c.normalizeNormals ? "    N = normalize(uNormalMat * aNormal);\n"
                                : "    N = uNormalMat * aNormal;\n";
        // Range fog uses the eye-space distance, otherwise the eye-space depth. For P = (3, 0,
        // -4), the distance is 5 and the depth is 4.
        s += c.rangeFog ? "    vFogDist = length(P);\n" : "    vFogDist = abs(P.z);\n";
        if (c.lighting) {
            s += "    vec4 mDiffuse = " + MaterialSource(c.diffuseSource, c, "uMatDiffuse") + ";\n";
            s += "    vec4 mAmbient = " + MaterialSource(c.ambientSource, c, "uMatAmbient") + ";\n";
            s += "    vec4 mSpecular = " + MaterialSource(c.specularSource, c, "uMatSpecular") +
                 ";\n";
            s += "    vec4 mEmissive = " + MaterialSource(c.emissiveSource, c, "uMatEmissive") +
                 ";\n";
            // Each light adds into these sums. Ambient starts at the global ambient and, like each
            // light's ambient, is multiplied by the material ambient at the end.
            s += R"(    vec3 ambient = uGlobalAmbient.rgb;
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
)";
            // A local viewer uses the direction from the vertex towards the eye at the origin.
            // Otherwise V is fixed along -z, and a vertex exactly at the eye falls back to the
            // same vector.
            s += c.localViewer
                     ? "    vec3 V = length(P) > 0.0 ? normalize(-P) : vec3(0.0, 0.0, -1.0);\n"
                     : "    vec3 V = vec3(0.0, 0.0, -1.0);\n";
            // Each light gets its own block so that L, atten, spot and d can repeat. Light types
            // are baked into the source, and lightTypes is part of the config and therefore of its
            // key, so changing a type selects another program.
            for (unsigned i = 0; i < c.lightCount; ++i) {
                const std::string n = Number(i);
                s += "    {\n        vec3 L; float atten = 1.0; float spot = 1.0;\n";
                if (c.lightTypes[i] == D3DLIGHT_DIRECTIONAL) {
                    // L points towards the light, the opposite of the light's direction.
                    s += "        L = -normalize(uLightDir[" + n + "]);\n";
                } else {
                    s += "        vec3 d = uLightPos[" + n + "] - P;\n";
                    s += "        float dist = length(d);\n";
                    // A vertex exactly at the light's position gets a fixed L instead of dividing
                    // by zero.
                    s += "        L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n";
                    // Beyond the range the light adds nothing. Inside it, atten is 1 over c0 +
                    // c1·dist + c2·dist², so (1, 0.5, 0) at dist 2 gives 1/2. A non-positive sum
                    // leaves atten at 1.
                    s += "        if (dist > uLightRange[" + n + "]) atten = 0.0;\n";
                    s += "        else { float q = dot(uLightAtten[" + n +
                         "], vec3(1.0, dist, dist * dist)); atten = q > 0.0 ? 1.0 / q : 1.0; }\n";
                    if (c.lightTypes[i] == D3DLIGHT_SPOT) {
                        // rho is the cosine between the light's axis and the direction to the
                        // vertex. sp.y acts as the outer cosine, sp.x as the inner one and sp.z as
                        // the exponent. At or outside the outer cone spot is 0, inside the inner
                        // cone it is 1, and halfway between it is 0.5^sp.z. The max keeps equal
                        // cosines from dividing by zero.
                        s += "        float rho = dot(-L, normalize(uLightDir[" + n + "]));\n";
                        s += "        vec3 sp = uLightSpot[" + n + "];\n";
                        s += "        if (rho <= sp.y) spot = 0.0;\n";
                        s += "        else if (rho < sp.x) spot = pow(clamp((rho - sp.y) / "
                             "max(sp.x - "
                             "sp.y, 1e-6), 0.0, 1.0), sp.z);\n";
                    }
                }
                // Attenuation and spot both scale every term of this light, so a light that is out
                // of range or outside the cone contributes no ambient either.
                s += "        float k = atten * spot;\n";
                s += "        float ndl = max(dot(N, L), 0.0);\n";
                s += "        ambient += k * uLightAmbient[" + n + "].rgb;\n";
                s += "        diffuse += k * ndl * uLightDiffuse[" + n + "].rgb;\n";
                // This is half-vector specular, computed only on lit sides and only with a
                // positive power, so a zero power adds no highlight.
                if (c.specularEnable) {
                    s += "        if (ndl > 0.0 && uMatPower > 0.0) specular += k * pow(max(dot(N, "
                         "normalize(L + V)), 0.0), uMatPower) * uLightSpecular[" +
                         n + "].rgb;\n";
                }
                s += "    }\n";
            }
            // Diffuse alpha comes from the diffuse source alone. Specular alpha comes from the
            // specular source, and the fragment shader's default fog mode reads it as the fog
            // factor.
            s +=
                R"(    vDiffuse = vec4(clamp(mEmissive.rgb + ambient * mAmbient.rgb + diffuse * mDiffuse.rgb, 0.0, 1.0), clamp(mDiffuse.a, 0.0, 1.0));
    vSpecular = vec4(clamp(specular * mSpecular.rgb, 0.0, 1.0), clamp(mSpecular.a, 0.0, 1.0));
)";
        } else {
            s += "    vDiffuse = aDiffuse;\n    vSpecular = aSpecular;\n";
        }
    }
    // A per-vertex size below 1 is raised to 1. Without per-vertex sizes, every point uses the
    // uniform size.
    s += c.hasPointSize ? "    gl_PointSize = max(aPSize, 1.0);\n"
                        : "    gl_PointSize = uPointSize;\n";
    for (unsigned i = 0; i < c.stageCount; ++i) {
        const StageConfig& st = c.stages[i];
        std::string in;
        // texGen picks the coordinate source. 1 is the eye-space normal, 2 the eye-space position,
        // 3 the eye-to-vertex direction reflected about N, and 4 that same reflection later folded
        // into a sphere map. Any other value uses the vertex's own coordinate set.
        switch (st.texGen) {
            case 1:
                in = "vec4(N, 1.0)";
                break;
            case 2:
                in = "vec4(P, 1.0)";
                break;
            case 3:
                in = "vec4(reflect(length(P) > 0.0 ? normalize(P) : vec3(0.0, 0.0, 1.0), N), 1.0)";
                break;
            case 4: {
                in = "vec4(reflect(length(P) > 0.0 ? normalize(P) : vec3(0.0, 0.0, 1.0), N), 1.0)";
                break;
            }
            default:
                in = ExpandCoords(st.texCoordSet, st.texCoordSize);
                break;
        }
        // Example: r = (0, 0, 1) gives m 0 and the centre (0.5, 0.5). r = (1, 0, 0) gives m = 2·√2
        // ≈ 2.83 and u ≈ 0.85.
        if (st.texGen == 4) {
            // Sphere map: the reflection vector folded into the unit disc.
            s += "    { vec3 r = " + in +
                 ".xyz; float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z - 1.0) * (r.z - 1.0));\n";
            s += "      vTex" + Number(i) +
                 " = vec4(m > 0.0 ? r.x / m + 0.5 : 0.5, m > 0.0 ? r.y / m + 0.5 : 0.5, 1.0, 0.0); "
                 "}\n";
            in = "vTex" + Number(i);
            // Sphere-map coordinates are transformed in place from the vTex just written. The
            // continue skips the general assignment below, which would overwrite them.
            if ((st.transformFlags & 0xFF) != 0)
                s += "    vTex" + Number(i) + " = uTexMat[" + Number(i) + "] * vTex" + Number(i) +
                     ";\n";
            continue;
        }
        // The low byte of transformFlags is the component count. Any non-zero count applies the
        // stage's matrix, and FragmentShader reads the same byte to decide on projection.
        if ((st.transformFlags & 0xFF) != 0)
            s += "    vTex" + Number(i) + " = uTexMat[" + Number(i) + "] * " + in + ";\n";
        else
            s += "    vTex" + Number(i) + " = " + in + ";\n";
    }
    s += "}\n";
    return s;
}

// The select bits choose the source, and then complement and alpha replication wrap it in that
// order. For example, texture with complement and alpha replicate on stage 1 gives the alpha of (1
// - tex1).
std::string Arg(std::uint32_t a, unsigned stage) {
    std::string base;
    switch (a & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE:
            base = "vDiffuse";
            break;
        case D3DTA_CURRENT:
            // On stage 0, current reads the diffuse colour directly, which is also cur's starting
            // value.
            base = stage == 0 ? "vDiffuse" : "cur";
            break;
        case D3DTA_TEXTURE:
            base = "tex" + Number(stage);
            break;
        case D3DTA_TFACTOR:
            base = "uTFactor";
            break;
        case D3DTA_SPECULAR:
            base = "vSpecular";
            break;
        case D3DTA_TEMP:
            base = "temp";
            break;
        case D3DTA_CONSTANT:
            base = "uStageConst[" + Number(stage) + "]";
            break;
        default:
            // A selection this switch does not know reads opaque white.
            base = "vec4(1.0)";
            break;
    }
    if (a & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
    if (a & D3DTA_ALPHAREPLICATE) base = "vec4((" + base + ").a)";
    return base;
}

// One combiner operation on the components `comp` (".rgb" or ".a").
std::string Op(std::uint32_t op, const std::string& a0, const std::string& a1,
               const std::string& a2, unsigned stage, const std::string& comp) {
    // Each argument is parenthesised before the swizzle, so a wrapped argument such as a
    // complement keeps its grouping.
    const std::string x1 = "(" + a1 + ")" + comp, x2 = "(" + a2 + ")" + comp,
                      x0 = "(" + a0 + ")" + comp;
    const std::string tex = "tex" + Number(stage);
    const bool color = comp == ".rgb";
    switch (op) {
        case D3DTOP_SELECTARG1:
            return x1;
        case D3DTOP_SELECTARG2:
            return x2;
        case D3DTOP_MODULATE:
            return x1 + " * " + x2;
        case D3DTOP_MODULATE2X:
            return x1 + " * " + x2 + " * 2.0";
        case D3DTOP_MODULATE4X:
            return x1 + " * " + x2 + " * 4.0";
        case D3DTOP_ADD:
            return x1 + " + " + x2;
        case D3DTOP_ADDSIGNED:
            return x1 + " + " + x2 + " - 0.5";
        case D3DTOP_ADDSIGNED2X:
            return "(" + x1 + " + " + x2 + " - 0.5) * 2.0";
        case D3DTOP_SUBTRACT:
            return x1 + " - " + x2;
        case D3DTOP_ADDSMOOTH:
            return x1 + " + " + x2 + " - " + x1 + " * " + x2;
        case D3DTOP_BLENDDIFFUSEALPHA:
            // mix(x2, x1, t) yields arg1·t + arg2·(1 - t). All the blend cases keep this order.
            return "mix(" + x2 + ", " + x1 + ", vDiffuse.a)";
        case D3DTOP_BLENDTEXTUREALPHA:
            return "mix(" + x2 + ", " + x1 + ", " + tex + ".a)";
        case D3DTOP_BLENDFACTORALPHA:
            return "mix(" + x2 + ", " + x1 + ", uTFactor.a)";
        case D3DTOP_BLENDCURRENTALPHA:
            return "mix(" + x2 + ", " + x1 + ", " + (stage == 0 ? "vDiffuse" : "cur") + ".a)";
        case D3DTOP_BLENDTEXTUREALPHAPM:
            return x1 + " + " + x2 + " * (1.0 - " + tex + ".a)";
        case D3DTOP_PREMODULATE:
            return x1;
        case D3DTOP_MODULATEALPHA_ADDCOLOR:
            // These four operations change only colour; on alpha they select arg1. They read
            // arg1's alpha from the unswizzled a1 even when comp is ".rgb".
            return color ? x1 + " + (" + a1 + ").a * " + x2 : x1;
        case D3DTOP_MODULATECOLOR_ADDALPHA:
            return color ? x1 + " * " + x2 + " + (" + a1 + ").a" : x1;
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
            return color ? "(1.0 - (" + a1 + ").a) * " + x2 + " + " + x1 : x1;
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
            return color ? "(vec3(1.0) - " + x1 + ") * " + x2 + " + (" + a1 + ").a" : x1;
        case D3DTOP_DOTPRODUCT3: {
            // Each channel is moved from 0..1 to -0.5..0.5. Two equal vectors encoded as (1, 0.5,
            // 0.5) give 4·0.25 = 1. The scalar fills all three channels, and FragmentShader copies
            // its red into alpha as well.
            const std::string d =
                "clamp(4.0 * dot((" + a1 + ").rgb - 0.5, (" + a2 + ").rgb - 0.5), 0.0, 1.0)";
            return color ? "vec3(" + d + ")" : d;
        }
        case D3DTOP_MULTIPLYADD:
            // MULTIPLYADD is arg0 + arg1·arg2, and LERP blends arg2 towards arg1 by arg0.
            return x0 + " + " + x1 + " * " + x2;
        case D3DTOP_LERP:
            return "mix(" + x2 + ", " + x1 + ", " + x0 + ")";
        default:  // bump mapping has no fixed-function meaning here: pass the current colour on
            // When one stage falls back here, the previous stage's value passes through unchanged.
            return std::string(stage == 0 ? "vDiffuse" : "cur") + comp;
    }
}

// Every combiner argument lies in 0..1 (colours, the clamped current and temporary values,
// factors) except a texel of a 2D texture, whose format may be float or signed; array textures
// are always RGBA8. A product or a selection of such values needs no clamp.
std::string Saturate(const std::string& value, const StageConfig& st, std::uint32_t op) {
    // Example: modulating diffuse by an array texel stays bare, while an add is always clamped, so
    // 0.7 + 0.6 stores 1.0.
    const bool argsInRange = !st.textureBound || st.textureArray;
    const bool keepsRange =
        op == D3DTOP_MODULATE || op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2;
    if (argsInRange && keepsRange) return value;
    return "clamp(" + value + ", 0.0, 1.0)";
}

std::string FragmentShader(const ShaderConfig& c, bool es) {
    const std::string flat = c.flatShade ? "flat " : "";
    std::string s = es ? kEsHeader : kCoreHeader;
    // With diffuseWhite the fragment shader has no diffuse input at all, and the vertex shader's
    // vDiffuse output goes unread.
    s += c.diffuseWhite ? "const vec4 vDiffuse = vec4(1.0);\n" : flat + "in vec4 vDiffuse;\n";
    s += flat + "in vec4 vSpecular;\nin float vFogDist;\n";
    for (unsigned i = 0; i < c.stageCount; ++i) {
        s += "in vec4 vTex" + Number(i) + ";\n";
        s += SamplerDeclaration(c.stages[i], i);
    }
    // cur starts at diffuse and temp at zero. Each stage below writes one of them.
    s += R"(uniform vec4 uTFactor;
uniform vec4 uStageConst[8];
uniform float uAlphaRef;
uniform int uAlphaFunc;
uniform vec4 uFogColor;
uniform vec3 uFogParams;
out vec4 fragColor;
void main() {
    vec4 cur = vDiffuse;
    vec4 temp = vec4(0.0);
)";
    for (unsigned i = 0; i < c.stageCount; ++i) {
        const StageConfig& st = c.stages[i];
        const std::string n = Number(i);
        if (st.textureBound) {
            const unsigned count = st.transformFlags & 0xFF;
            std::string coords = "vTex" + n + ".xy";
            // Projection needs at least two components. With count 3, xy is divided by z, and a
            // zero divisor leaves xy unchanged.
            if ((st.transformFlags & D3DTTFF_PROJECTED) && count >= 2) {
                const char* comp = count == 2 ? "y" : (count == 3 ? "z" : "w");
                coords = "(vTex" + n + ".xy / (vTex" + n + "." + comp + " != 0.0 ? vTex" + n + "." +
                         comp + " : 1.0))";
            }
            s += "    vec4 tex" + n + " = texture(uTex" + n + ", " + SampleCoords(st, i, coords) +
                 ");\n";
        } else {
            // A stage without a texture reads opaque white, so "texture × diffuse" is diffuse.
            s += "    vec4 tex" + n + " = vec4(1.0);\n";
        }
        const std::string c1 = Arg(st.colorArg1, i), c2 = Arg(st.colorArg2, i),
                          c0 = Arg(st.colorArg0, i);
        const std::string al1 = Arg(st.alphaArg1, i), al2 = Arg(st.alphaArg2, i),
                          al0 = Arg(st.alphaArg0, i);
        // The braces let every stage declare its own rgb and a.
        s += "    {\n";
        s += "        vec3 rgb = " +
             Saturate(Op(st.colorOp, c0, c1, c2, i, ".rgb"), st, st.colorOp) + ";\n";
        // Dot3 copies its scalar into alpha. A disabled alpha operation carries the previous alpha
        // on, which is diffuse at stage 0. Any other alpha operation runs on the stage's alpha
        // arguments.
        if (st.colorOp == D3DTOP_DOTPRODUCT3) {
            s += "        float a = rgb.r;\n";
        } else if (st.alphaOp == D3DTOP_DISABLE) {
            s += std::string("        float a = ") + (i == 0 ? "vDiffuse" : "cur") + ".a;\n";
        } else {
            s += "        float a = " +
                 Saturate(Op(st.alphaOp, al0, al1, al2, i, ".a"), st, st.alphaOp) + ";\n";
        }
        // Only D3DTA_TEMP sends the result to temp. Any other result argument overwrites cur.
        if (st.resultArg == D3DTA_TEMP)
            s += "        temp = vec4(rgb, a);\n";
        else
            s += "        cur = vec4(rgb, a);\n";
        s += "    }\n";
    }
    // Specular is added after every stage and before fog.
    if (c.specularEnable) s += "    cur.rgb = clamp(cur.rgb + vSpecular.rgb, 0.0, 1.0);\n";
    if (c.fogEnable) {
        switch (c.fogMode) {
            case D3DFOG_LINEAR:
                // uFogParams is read as start, end and density in x, y and z. With start 10, end
                // 110 and distance 60, f is 0.5. Equal start and end give f 1, which means no fog.
                s += "    float f = uFogParams.y != uFogParams.x ? (uFogParams.y - vFogDist) / "
                     "(uFogParams.y - uFogParams.x) : 1.0;\n";
                break;
            case D3DFOG_EXP:
                // With density 0.01 at distance 100, f is e^-1 ≈ 0.37.
                s += "    float f = exp(-vFogDist * uFogParams.z);\n";
                break;
            case D3DFOG_EXP2:
                s += "    float f = exp(-(vFogDist * uFogParams.z) * (vFogDist * uFogParams.z));\n";
                break;
            default:
                // Other modes take the factor from the specular alpha, which the unlit and
                // pretransformed paths copy straight from the vertex.
                s += "    float f = vSpecular.a;\n";
                break;
        }
        // f 1 keeps the colour, and f 0 replaces it with the fog colour.
        s += "    cur.rgb = mix(uFogColor.rgb, cur.rgb, clamp(f, 0.0, 1.0));\n";
    }
    // An alpha of 0.5 becomes 128 before comparing. A uAlphaFunc outside 1..7 leaves pass true, so
    // every fragment is kept.
    if (c.alphaTest) {
        // Compared as bytes, as the reference value is one.
        s += R"(    float av = floor(cur.a * 255.0 + 0.5);
    bool pass = true;
    if (uAlphaFunc == 1) pass = false;
    else if (uAlphaFunc == 2) pass = av < uAlphaRef;
    else if (uAlphaFunc == 3) pass = av == uAlphaRef;
    else if (uAlphaFunc == 4) pass = av <= uAlphaRef;
    else if (uAlphaFunc == 5) pass = av > uAlphaRef;
    else if (uAlphaFunc == 6) pass = av != uAlphaRef;
    else if (uAlphaFunc == 7) pass = av >= uAlphaRef;
    if (!pass) discard;
)";
    }
    // Every stage's result is already in 0..1, so this clamp changes no colour. It keeps Mesa's
    // software rasterizer from running the shader through its 8-bit "linear" variant, whose
    // colours differ from those of the same shader on triangles (uniform colours came out with
    // red and blue swapped on B8G8R8A8 targets): rectangles then shade exactly like triangles.
    s += "    fragColor = clamp(cur, 0.0, 1.0);\n}\n";
    return s;
}

// On failure, the info log (cut to 2048 bytes) and the whole source are logged, the shader object
// is deleted and 0 is returned, which the caller treats as failure.
GLuint Compile(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        GpuLog("shader compile failed: %s\n%s", log, text);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Every uniform's location, once per program, so that drawing never looks one up by name.
void FindUniforms(Program& p) {
    // A name the program does not use yields -1, and glUniform calls ignore that location, so
    // unused lighting or texture uniforms need no special case.
    auto at = [&](const std::string& name) { return glGetUniformLocation(p.id, name.c_str()); };
    Program::Locations& l = p.loc;
    l.viewport = at("uViewport");
    l.shift = at("uShift");
    l.pointSize = at("uPointSize");
    l.wvp = at("uWVP");
    l.wv = at("uWV");
    l.normalMat = at("uNormalMat");
    l.matDiffuse = at("uMatDiffuse");
    l.matAmbient = at("uMatAmbient");
    l.matSpecular = at("uMatSpecular");
    l.matEmissive = at("uMatEmissive");
    l.matPower = at("uMatPower");
    l.globalAmbient = at("uGlobalAmbient");
    l.tFactor = at("uTFactor");
    l.alphaRef = at("uAlphaRef");
    l.alphaFunc = at("uAlphaFunc");
    l.fogColor = at("uFogColor");
    l.fogParams = at("uFogParams");
    // Each array element is looked up under its own name, such as uLightPos[3], giving one
    // location per element.
    auto element = [&](const char* array, unsigned i) {
        std::string name(array);
        name += '[';
        name += Number(i);
        name += ']';
        return at(name);
    };
    // Eight matches the length of every uniform array declared in the shaders.
    for (unsigned i = 0; i < 8; ++i) {
        l.texMat[i] = element("uTexMat", i);
        l.stageConst[i] = element("uStageConst", i);
        l.lightDiffuse[i] = element("uLightDiffuse", i);
        l.lightSpecular[i] = element("uLightSpecular", i);
        l.lightAmbient[i] = element("uLightAmbient", i);
        l.lightPos[i] = element("uLightPos", i);
        l.lightDir[i] = element("uLightDir", i);
        l.lightRange[i] = element("uLightRange", i);
        l.lightAtten[i] = element("uLightAtten", i);
        l.lightSpot[i] = element("uLightSpot", i);
    }
}

}  // namespace

std::size_t ShaderKeyHash::operator()(const ShaderKey& k) const {
    // 64-bit FNV-1a, also where size_t is 32 bits (WebAssembly).
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t w : k.words) h = (h ^ w) * 1099511628211ull;
    return static_cast<std::size_t>(h);
}

// The key is the config's raw bytes as 32-bit words, so two configs share a program only when
// every byte, padding included, matches. The copy assumes sizeof(ShaderConfig) is a multiple of
// four.
ShaderKey KeyOf(const ShaderConfig& config) {
    ShaderKey key;
    key.words.resize(sizeof(ShaderConfig) / 4);
    std::memcpy(key.words.data(), &config, sizeof(ShaderConfig));
    return key;
}

// Both shaders come from the same config and dialect, so their in and out names match. A failure
// in either compile frees the other and returns null.
std::unique_ptr<Program> BuildProgram(const ShaderConfig& config, bool es) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, VertexShader(config, es));
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, FragmentShader(config, es));
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return nullptr;
    }
    auto program = std::make_unique<Program>();
    program->id = glCreateProgram();
    glAttachShader(program->id, vs);
    glAttachShader(program->id, fs);
    glLinkProgram(program->id);
    // Once linked, the shaders can be deleted; the program keeps using them until the program
    // itself is deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program->id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(program->id, sizeof log, nullptr, log);
        GpuLog("program link failed: %s", log);
        glDeleteProgram(program->id);
        return nullptr;
    }
    // The program must be current for glUniform1i. Sampler uTexN is pointed at texture unit N once
    // here, so stage N samples whatever is bound to unit N.
    glUseProgram(program->id);
    for (unsigned i = 0; i < config.stageCount; ++i) {
        const std::string name = "uTex" + Number(i);
        glUniform1i(glGetUniformLocation(program->id, name.c_str()), static_cast<GLint>(i));
    }
    FindUniforms(*program);
    return program;
}

}  // namespace vemtrax::gpu
