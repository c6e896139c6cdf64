// The raw OpenGL sprite programs' shader program: a vertex and a fragment shader linked once.
#pragma once

#include "platform/gpu/gl_api.h"

namespace bench {

// The linked program, or 0 when linking failed.
inline GLuint LinkProgram(const char* vertex, const char* fragment) {
    auto compile = [](GLenum type, const char* text) {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    };
    const GLuint p = glCreateProgram();
    glAttachShader(p, compile(GL_VERTEX_SHADER, vertex));
    glAttachShader(p, compile(GL_FRAGMENT_SHADER, fragment));
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

}  // namespace bench
