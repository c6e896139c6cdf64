// Sprites per frame through the GPU module, drawn the way the engine's 2D layer draws them (one
// DrawPrimitiveUP strip per sprite, texture set before and cleared after), against the same
// workload through SDL2's own OpenGL 2D renderer, in the same run on the same display.
//
//   bench_sprites [seconds per run] [sprite counts...]      default: 2 s, 1200 and 5000 sprites
//
// Each count runs three rounds, the two renderers taking turns, and the best round of each is
// printed: the machine is shared, and the best round is the one least disturbed by others.
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gpu/gpu.h"

namespace {

using namespace vemtrax;
using Clock = std::chrono::steady_clock;

// Window and back-buffer size. Layout divides these by kTile to get a 40 by 30 grid of 1200 cells,
// so any count above 1200 wraps around and draws cells again on top of earlier ones.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTile = 16;
// Index 0 is the background tile and 1 to 3 are the scattered others; Texels indexes its colour
// table by this, so every texture index must stay below kTextures.
constexpr int kTextures = 4;

// Field order must match kScreenFvf: pretransformed position with rhw, then diffuse colour, then
// one texture-coordinate pair. Seven four-byte fields make 28 bytes, the stride handed to
// DrawPrimitiveUP.
struct ScreenVertex {
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Top-left pixel of the sprite and the index into either renderer's textures array.
struct Sprite {
    int x, y, texture;
};

// A board-like frame: rows of 16×16 cells, mostly the background tile with a sprinkling of the
// others, so that runs of one texture alternate with changes as on the game's board.
std::vector<Sprite> Layout(int count) {
    std::vector<Sprite> sprites;
    // A fixed seed makes the layout the same in every run and for both renderers, so their frames
    // carry identical work.
    std::uint32_t seed = 12345;
    const int columns = kWidth / kTile, rows = kHeight / kTile;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Wraps onto the grid: with 5000 sprites, sprite 1200 lands on cell 0 again.
        const int cell = i % (columns * rows);
        // When (seed >> 16) % 10 is 0, roughly one sprite in ten, other bits of the seed pick
        // texture 1, 2 or 3; all the rest use 0. The result always stays within 0 to 3.
        const int texture = (seed >> 16) % 10 == 0 ? 1 + static_cast<int>((seed >> 8) % 3) : 0;
        sprites.push_back({(cell % columns) * kTile, (cell / columns) * kTile, texture});
    }
    return sprites;
}

// Texels of texture k: a coloured tile with a transparent corner, so blending has work to do.
std::vector<std::uint32_t> Texels(int k) {
    static const std::uint32_t kColors[kTextures] = {0xFF203040u, 0xFFE04020u, 0xFF20C040u,
                                                     0xFFF0F020u};
    std::vector<std::uint32_t> t(kTile * kTile, kColors[k]);
    // Clears the top-left 4×4 texels to zero, alpha included, which gives each tile its
    // transparent corner.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) t[y * kTile + x] = 0x00000000u;
    return t;
}

struct Result {
    double fps = 0;
    long frames = 0;
};

template <typename Frame>
Result RunFor(double seconds, Frame&& frame) {
    // Warm-up frames are neither timed nor counted.
    for (int i = 0; i < 10; ++i) frame();  // warm up: shaders, uploads
    Result r;
    const auto start = Clock::now();
    double elapsed = 0;
    // The last frame may run past the limit. Dividing by the measured elapsed time rather than by
    // seconds keeps that overrun from raising the rate.
    while (elapsed < seconds) {
        frame();
        ++r.frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    r.fps = static_cast<double>(r.frames) / elapsed;
    return r;
}

// Drains every pending event so the window stays responsive while frames run. It returns true if
// any of them was a quit request.
bool PumpQuit() {
    SDL_Event e;
    bool quit = false;
    while (SDL_PollEvent(&e))
        if (e.type == SDL_QUIT) quit = true;
    return quit;
}

// Returns a zero Result when the window or device cannot be made; main's best-of-three never
// prefers a zero over a real rate.
Result RunGpuModule(const std::vector<Sprite>& sprites, double seconds) {
    SDL_Window* window =
        SDL_CreateWindow("bench: gpu module", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    if (!window) return {};
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = kWidth;
    p.BackBufferHeight = kHeight;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = 1;
    // Immediate presentation, so Present does not wait for the display refresh and the rate is not
    // capped by it.
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (!d3d || FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device))) {
        std::fprintf(stderr, "bench: no device\n");
        if (d3d) d3d->Release();
        SDL_DestroyWindow(window);
        return {};
    }
    // Zero-initialised so that the release loop further down skips any entry that stays null.
    IDirect3DTexture9* textures[kTextures] = {};
    for (int k = 0; k < kTextures; ++k) {
        device->CreateTexture(kTile, kTile, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[k],
                              nullptr);
        D3DLOCKED_RECT lr;
        textures[k]->LockRect(0, &lr, nullptr, 0);
        const auto texels = Texels(k);
        // Copies row by row because the locked Pitch can be wider than the 16 × 4 bytes of one
        // texel row.
        for (int y = 0; y < kTile; ++y)
            std::memcpy(static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch, &texels[y * kTile],
                        kTile * 4);
        textures[k]->UnlockRect(0);
    }
    // The 2D view the engine sets up, then the states of its blended image drawing.
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    // Each sprite repeats the engine's sequence: set the texture, set the FVF, draw, then clear
    // the texture. The timed cost therefore includes these state changes on every sprite, even
    // across runs of one texture.
    const Result r = RunFor(seconds, [&] {
        PumpQuit();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        for (const Sprite& s : sprites) {
            const float l = static_cast<float>(s.x), t = static_cast<float>(s.y);
            const float r2 = l + kTile, b = t + kTile;
            // Bottom-left, top-left, bottom-right, top-right: as a triangle strip these give two
            // triangles covering the 16×16 square, with u and v spanning the whole texture.
            const ScreenVertex quad[4] = {{l, b, 0, 1, 0xFFFFFFFFu, 0, 1},
                                          {l, t, 0, 1, 0xFFFFFFFFu, 0, 0},
                                          {r2, b, 0, 1, 0xFFFFFFFFu, 1, 1},
                                          {r2, t, 0, 1, 0xFFFFFFFFu, 1, 0}};
            device->SetTexture(0, textures[s.texture]);
            device->SetFVF(kScreenFvf);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
            device->SetTexture(0, nullptr);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    });
    for (auto* t : textures)
        if (t) t->Release();
    device->Release();
    d3d->Release();
    SDL_DestroyWindow(window);
    return r;
}

Result RunSdlRenderer(const std::vector<Sprite>& sprites, double seconds) {
    // Set before the renderer is created, so SDL picks its OpenGL backend for the comparison.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_Window* window =
        SDL_CreateWindow("bench: SDL renderer", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    if (!window) return {};
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) {
        std::fprintf(stderr, "bench: no SDL renderer: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        return {};
    }
    SDL_Texture* textures[kTextures] = {};
    for (int k = 0; k < kTextures; ++k) {
        textures[k] = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STATIC, kTile, kTile);
        const auto texels = Texels(k);
        // The pitch is kTile × 4 bytes, one packed row of 32-bit texels.
        SDL_UpdateTexture(textures[k], nullptr, texels.data(), kTile * 4);
        SDL_SetTextureBlendMode(textures[k], SDL_BLENDMODE_BLEND);
        // Nearest scaling matches the point filtering the GPU-module run uses.
        SDL_SetTextureScaleMode(textures[k], SDL_ScaleModeNearest);
    }
    const Result r = RunFor(seconds, [&] {
        PumpQuit();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const Sprite& s : sprites) {
            const SDL_Rect dst{s.x, s.y, kTile, kTile};
            SDL_RenderCopy(renderer, textures[s.texture], nullptr, &dst);
        }
        SDL_RenderPresent(renderer);
    });
    for (auto* t : textures)
        if (t) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 2.0;
    std::vector<int> counts;
    if (argc > 1) seconds = std::atof(argv[1]);
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (!(seconds > 0)) seconds = 2.0;
    if (counts.empty()) counts = {1200, 5000};
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("%-8s %14s %14s %8s\n", "sprites", "gpu module fps", "SDL2 fps", "ratio");
    for (int n : counts) {
        if (n <= 0) continue;
        const auto sprites = Layout(n);
        Result gpu, sdl;
        // The renderers alternate within each round, so a passing disturbance tends to hit both of
        // them rather than one.
        for (int round = 0; round < 3; ++round) {
            const Result g = RunGpuModule(sprites, seconds);
            const Result s = RunSdlRenderer(sprites, seconds);
            // A strict greater-than keeps the earlier of equal rounds, and a zero result from a
            // failed run never replaces a real one.
            if (g.fps > gpu.fps) gpu = g;
            if (s.fps > sdl.fps) sdl = s;
        }
        // A ratio above 1 means the GPU module is faster; 0 is printed when SDL produced no rate.
        std::printf("%-8d %14.1f %14.1f %8.2f\n", n, gpu.fps, sdl.fps,
                    sdl.fps > 0 ? gpu.fps / sdl.fps : 0.0);
        // Flushes so each row appears as soon as it is measured, even when output is piped.
        std::fflush(stdout);
    }
    SDL_Quit();
    return 0;
}
