// The machine's practical limit for the peer benchmark's sprite scene: raw OpenGL 3.3, the same
// quads written into one reused vertex buffer and drawn with one draw call per frame.
#include <SDL.h>

#include "bench/gl_program.h"
#include "bench/scene.h"
#include "platform/gpu/gl_api.h"

namespace {

// Maps pixels to clip space for a 640×480 window with y pointing down. For example, x = 0 gives
// -1, x = 640 gives 1, and y = 0 gives +1 at the top.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
out vec2 vUv;
void main() {
    vUv = aUv;
    gl_Position = vec4(aPos.x / 320.0 - 1.0, 1.0 - aPos.y / 240.0, 0.0, 1.0);
}
)";
const char* kFragment = R"(#version 330 core
uniform sampler2D uSheet;
in vec2 vUv;
out vec4 color;
void main() { color = texture(uSheet, vUv); }
)";

double Run(const bench::Options& o) {
    // Text mode or an SDL failure returns 0 fps before any resource is made.
    if (o.text || SDL_Init(SDL_INIT_VIDEO) != 0) return 0.0;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("gl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          bench::kWidth, bench::kHeight, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) return 0.0;
    // Swap interval 0, so swaps do not wait for the display refresh.
    SDL_GL_SetSwapInterval(0);
    const GLuint program = bench::LinkProgram(kVertex, kFragment);
    if (!program) return 0.0;
    glUseProgram(program);
    GLuint texture, vao, vbo;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const auto argb = bench::SheetArgb();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bench::kSheetWidth, bench::kSheetHeight, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, argb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    const auto sprites = bench::Sprites(o.count);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    // The 16-byte stride holds two floats of position, then two floats of texel coordinates
    // starting at byte offset 8.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    // Holds 24 floats per sprite: six vertices of four floats each, with no index buffer.
    std::vector<float> vertices(sprites.size() * 24);
    const float du = 1.0f / bench::kSheetWidth, dv = 1.0f / bench::kSheetHeight;
    const double fps = bench::Measure(o, [&](long) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) return false;
        // The vertices are rebuilt every frame even though the sprites do not move, so the timing
        // includes that work.
        float* v = vertices.data();
        for (const auto& s : sprites) {
            const float x0 = static_cast<float>(s.x), y0 = static_cast<float>(s.y);
            const float x1 = x0 + bench::kTile, y1 = y0 + bench::kTile;
            // Frame f sits at column f % kSheetColumns and row f / kSheetColumns of the sheet.
            // These offsets are in texels, and du and dv scale them to the 0 to 1 range.
            const float u0 = static_cast<float>((s.frame % bench::kSheetColumns) * bench::kTile);
            const float v0 = static_cast<float>((s.frame / bench::kSheetColumns) * bench::kTile);
            const float u1 = (u0 + bench::kTile) * du, v1 = (v0 + bench::kTile) * dv;
            // Two triangles per sprite, no index buffer.
            const float q[24] = {x0, y0, u0 * du, v0 * dv, x1, y0, u1,      v0 * dv,
                                 x0, y1, u0 * du, v1,      x0, y1, u0 * du, v1,
                                 x1, y0, u1,      v0 * dv, x1, y1, u1,      v1};
            std::memcpy(v, q, sizeof q);
            v += 24;
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const auto bytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(float));
        // Giving the buffer new storage before refilling it lets the driver avoid waiting for
        // draws that are still reading last frame's contents.
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);  // orphan, then refill
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices.data());
        // Draws every sprite in one call; six vertices each, as written above.
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(sprites.size() * 6));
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
