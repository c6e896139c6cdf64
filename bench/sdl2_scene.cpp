// The peer benchmark's scene through SDL2's 2D renderer (OpenGL driver, batching on): one
// SDL_RenderCopy per sprite from one sheet texture; text from an SDL_ttf glyph atlas, one
// SDL_RenderCopy per character, as games draw changing text with SDL_ttf.
#include <SDL.h>
#include <SDL_ttf.h>

#include <array>

#include "bench/scene.h"

namespace {

// Both tables are indexed by character code; a code that BuildAtlas never rendered keeps a
// zero-sized rect and a zero advance, so drawing it copies nothing and does not move the pen.
struct GlyphAtlas {
    SDL_Texture* texture = nullptr;
    std::array<SDL_Rect, 128> rects{};
    std::array<int, 128> advance{};
};

// Renders the printable codes 32 to 126 as white glyphs and packs them left to right into one 512
// × 64 ARGB surface, leaving a one-pixel gap. When the next glyph would cross the right edge,
// packing starts a new row below the tallest glyph of the current row. Returns false if the
// surface or the final texture cannot be made.
bool BuildAtlas(SDL_Renderer* renderer, TTF_Font* font, GlyphAtlas* atlas) {
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 512, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!sheet) return false;
    // Starts fully transparent, so the gaps between glyphs add nothing when blended.
    SDL_FillRect(sheet, nullptr, 0);
    SDL_SetSurfaceBlendMode(sheet, SDL_BLENDMODE_NONE);
    int x = 0, y = 0, rowHeight = 0;
    for (Uint16 c = 32; c < 127; ++c) {
        SDL_Surface* g = TTF_RenderGlyph_Blended(font, c, SDL_Color{255, 255, 255, 255});
        // A glyph that fails to render is skipped and keeps its zeroed entry.
        if (!g) continue;
        if (x + g->w > sheet->w) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        SDL_Rect at{x, y, g->w, g->h};
        // Blending off makes the blit copy the glyph's alpha into the sheet instead of blending it
        // onto transparent black, which would lose the coverage needed later.
        SDL_SetSurfaceBlendMode(g, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(g, nullptr, sheet, &at);
        atlas->rects[c] = at;
        int minx, maxx, miny, maxy, adv;
        // The pen moves by the font's advance, not by the bitmap width, so spacing follows the
        // font.
        TTF_GlyphMetrics(font, c, &minx, &maxx, &miny, &maxy, &adv);
        atlas->advance[c] = adv;
        x += g->w + 1;
        rowHeight = std::max(rowHeight, g->h);
        SDL_FreeSurface(g);
    }
    atlas->texture = SDL_CreateTextureFromSurface(renderer, sheet);
    SDL_FreeSurface(sheet);
    // The glyph alpha is blended over the cleared background when drawn.
    if (atlas->texture) SDL_SetTextureBlendMode(atlas->texture, SDL_BLENDMODE_BLEND);
    return atlas->texture != nullptr;
}

double Run(const bench::Options& o) {
    // Hints are read when the renderer is created, so they must be set before SDL_Init and
    // SDL_CreateRenderer.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 0.0;
    SDL_Window* window = SDL_CreateWindow("sdl2", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          bench::kWidth, bench::kHeight, SDL_WINDOW_OPENGL);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer) return 0.0;
    // Every failure path returns 0, which Report prints as "fps 0".
    double fps = 0.0;
    if (o.text) {
        if (TTF_Init() != 0) return 0.0;
        TTF_Font* font = TTF_OpenFont(bench::kFontFile, bench::kFontPixels);
        GlyphAtlas atlas;
        if (!font || !BuildAtlas(renderer, font, &atlas)) return 0.0;
        const auto sets = bench::Texts();
        fps = bench::Measure(o, [&](long frame) {
            SDL_Event e;
            while (SDL_PollEvent(&e))
                if (e.type == SDL_QUIT) return false;
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            // The frame number picks the string set; for example, frame 35 draws set 35 mod 16 =
            // 3.
            for (const auto& t : sets[static_cast<std::size_t>(frame % bench::kTextSets)]) {
                int x = t.x;
                for (char ch : t.text) {
                    // Masking keeps the index inside the 128-entry tables; Texts only produces '!'
                    // to '~'.
                    const auto c = static_cast<unsigned char>(ch) & 127;
                    const SDL_Rect& src = atlas.rects[c];
                    const SDL_Rect dst{x, t.y, src.w, src.h};
                    // One copy per character, 500 × 20 = 10 000 a frame. With batching on, SDL
                    // queues them and submits them at present.
                    SDL_RenderCopy(renderer, atlas.texture, &src, &dst);
                    x += atlas.advance[c];
                }
            }
            SDL_RenderPresent(renderer);
            return true;
        });
        TTF_CloseFont(font);
        TTF_Quit();
    } else {
        const auto argb = bench::SheetArgb();
        SDL_Texture* sheet =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                              bench::kSheetWidth, bench::kSheetHeight);
        if (!sheet) return 0.0;
        // The pitch is 112 pixels × 4 bytes = 448 bytes a row, matching SheetArgb's tightly packed
        // rows.
        SDL_UpdateTexture(sheet, nullptr, argb.data(), bench::kSheetWidth * 4);
        SDL_SetTextureBlendMode(sheet, SDL_BLENDMODE_BLEND);
        const auto sprites = bench::Sprites(o.count);
        fps = bench::Measure(o, [&](long) {
            SDL_Event e;
            while (SDL_PollEvent(&e))
                if (e.type == SDL_QUIT) return false;
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            for (const auto& s : sprites) {
                // The tile's place in the sheet; for example, frame 9 lies in column 2, row 1, at
                // (32, 16).
                const SDL_Rect src{(s.frame % bench::kSheetColumns) * bench::kTile,
                                   (s.frame / bench::kSheetColumns) * bench::kTile, bench::kTile,
                                   bench::kTile};
                const SDL_Rect dst{s.x, s.y, bench::kTile, bench::kTile};
                SDL_RenderCopy(renderer, sheet, &src, &dst);
            }
            SDL_RenderPresent(renderer);
            return true;
        });
        SDL_DestroyTexture(sheet);
    }
    // Teardown runs in reverse order of creation: texture, renderer, window, then SDL.
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return fps;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options o;
    // Bad arguments exit with status 2 and print no fps line.
    if (!bench::ParseOptions(bench::Arguments(argc, argv), &o)) return 2;
    bench::Report(Run(o));
    return 0;
}
