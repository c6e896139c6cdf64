// The GPU module's one way to OpenGL: libepoxy natively, the OpenGL ES 3.0 headers (WebGL 2) in
// a browser. Internal to the GPU module.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace vemtrax::gpu {

// What the current context offers, decided once when the device makes it. An ES context gets
// what OpenGL ES 3.0 and WebGL 2 both have and nothing more, whatever the driver adds (Mesa
// gives ES 3.2), so that a native ES context takes the browser's paths: GLSL ES 3.00, RGBA
// transfers, no polygon mode, no base vertex, no texture swizzle, no mapped buffers.
struct GlFeatures {
    bool es = false;
    bool clipControl = false;  // the clip origin can move to the top (drawing in the window)
    bool copyImage = false;    // glCopyImageSubData
    bool mirrorClamp = false;  // GL_MIRROR_CLAMP_TO_EDGE
};

// Of the context current now.
GlFeatures DetectGlFeatures();

// An ES context could not do something the way a core context does: one line in debug.log (and
// on stderr) per kind, the first time it happens in the run.
void NoteEsDifference(const char* line);

}  // namespace vemtrax::gpu

#ifdef __EMSCRIPTEN__
// Desktop-only names, so that one source serves both. The features keep every call below off an
// ES context; the enums are the registry's values.
#define GL_BGRA 0x80E1
#define GL_CLAMP_TO_BORDER 0x812D
#define GL_MIRROR_CLAMP_TO_EDGE 0x8743
#define GL_TEXTURE_BORDER_COLOR 0x1004
#define GL_TEXTURE_LOD_BIAS 0x8501
#define GL_POINT 0x1B00
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#define GL_PROGRAM_POINT_SIZE 0x8642
#define GL_FIRST_VERTEX_CONVENTION 0x8E4D
#define GL_LOWER_LEFT 0x8CA1
#define GL_UPPER_LEFT 0x8CA2
#define GL_NEGATIVE_ONE_TO_ONE 0x935E
#define GL_BACK_LEFT 0x0402

namespace vemtrax {
inline void glPolygonMode(GLenum, GLenum) {}
inline void glProvokingVertex(GLenum) {}
inline void glClipControl(GLenum, GLenum) {}
inline void glDepthRange(double, double) {}
inline void glClearDepth(double) {}
inline void glDrawElementsBaseVertex(GLenum, GLsizei, GLenum, const void*, GLint) {}
inline void glCopyImageSubData(GLuint, GLenum, GLint, GLint, GLint, GLint, GLuint, GLenum, GLint,
                               GLint, GLint, GLint, GLsizei, GLsizei, GLsizei) {}
}  // namespace vemtrax
#endif
