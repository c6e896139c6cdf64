// The peer benchmark's sprite scene in raw OpenGL 3.3 written for llvmpipe's fastest path for
// textured rectangles, the bound the engine's 2D layer is held against. Mesa 22's software
// rasterizer sets up two triangles forming an axis-aligned rectangle as one rectangle, and
// shades a tile holding only rectangles with its linear rasterizer, when all of these hold:
//
//  - the colour buffer is B8G8R8A8 or B8G8R8X8 and no depth or stencil buffer is bound (the
//    window is made without them, so nothing tests or writes depth);
//  - a plain triangle list reaches the rasterizer in one piece, a multiple of six vertices of at
//    most 4 095: each draw here is 4 092 vertices (682 sprites) or the rest;
//  - every attribute changes linearly across the rectangle and none is flat;
//  - the texture is stored B8G8R8A8 (unsized internal format from BGRA bytes), sampled nearest,
//    with texture coordinates on texel edges, and the shader only samples it.
//
// Blending stays on (source alpha, one minus source alpha): the sprites are translucent at their
// borders, and every program must give the same picture. The vertices (16-bit positions and
// texel coordinates, 8 bytes each) are written straight into the mapped vertex buffer: the driver
// reads them while the draw call runs, so the buffer can be written again in the next frame
// without waiting and without new storage.
#include <SDL.h>

#include <algorithm>

#include "bench/gl_program.h"
#include "bench/scene.h"
#include "platform/gpu/gl_api.h"

namespace {

// Positions in pixels and texel coordinates as integers; the shader scales them.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
uniform vec2 uTexelSize;
out vec2 vUv;
void main() {
    vUv = aUv * uTexelSize;
    gl_Position = vec4(aPos.x / 320.0 - 1.0, 1.0 - aPos.y / 240.0, 0.0, 1.0);
}
)";
const char* kFragment = R"(#version 330 core
uniform sampler2D uSheet;
in vec2 vUv;
out vec4 color;
void main() { color = texture(uSheet, vUv); }
)";

constexpr int kVerticesPerDraw = 4092;  // 682 sprites: below 4 096, a multiple of six

struct Vertex {
    std::int16_t x, y, u, v;
};

double Run(const bench::Options& o) {
    if (o.text || SDL_Init(SDL_INIT_VIDEO) != 0) return 0.0;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_Window* window =
        SDL_CreateWindow("gl fast", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, bench::kWidth,
                         bench::kHeight, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) return 0.0;
    SDL_GL_SetSwapInterval(0);
    const GLuint program = bench::LinkProgram(kVertex, kFragment);
    if (!program) return 0.0;
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "uTexelSize"), 1.0f / bench::kSheetWidth,
                1.0f / bench::kSheetHeight);
    GLuint texture, vao, vbo;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const auto argb = bench::SheetArgb();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bench::kSheetWidth, bench::kSheetHeight, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, argb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    const auto sprites = bench::Sprites(o.count);
    const auto bytes = static_cast<GLsizeiptr>(sprites.size() * 6 * sizeof(Vertex));
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_SHORT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_SHORT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(4));
    glClearColor(0, 0, 0, 1);
    const double fps = bench::Measure(o, [&](long) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) return false;
        auto* v = static_cast<Vertex*>(glMapBufferRange(
            GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT));
        if (v == nullptr) return false;
        for (const auto& s : sprites) {
            const auto x0 = static_cast<std::int16_t>(s.x), y0 = static_cast<std::int16_t>(s.y);
            const auto x1 = static_cast<std::int16_t>(x0 + bench::kTile),
                       y1 = static_cast<std::int16_t>(y0 + bench::kTile);
            const auto u0 =
                static_cast<std::int16_t>((s.frame % bench::kSheetColumns) * bench::kTile);
            const auto v0 =
                static_cast<std::int16_t>((s.frame / bench::kSheetColumns) * bench::kTile);
            const auto u1 = static_cast<std::int16_t>(u0 + bench::kTile),
                       v1 = static_cast<std::int16_t>(v0 + bench::kTile);
            v[0] = {x0, y0, u0, v0};
            v[1] = {x1, y0, u1, v0};
            v[2] = {x0, y1, u0, v1};
            v[3] = {x0, y1, u0, v1};
            v[4] = {x1, y0, u1, v0};
            v[5] = {x1, y1, u1, v1};
            v += 6;
        }
        glUnmapBuffer(GL_ARRAY_BUFFER);
        glClear(GL_COLOR_BUFFER_BIT);
        const int total = static_cast<int>(sprites.size() * 6);
        for (int first = 0; first < total; first += kVerticesPerDraw)
            glDrawArrays(GL_TRIANGLES, first, std::min(kVerticesPerDraw, total - first));
        SDL_GL_SwapWindow(window);
        return true;
    });
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return fps;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options o;
    if (!bench::ParseOptions(bench::Arguments(argc, argv), &o)) return 2;
    bench::Report(Run(o));
    return 0;
}
