// The peer benchmark's scene through Allegro 5.2: held bitmap drawing of sub-bitmaps of one
// sheet; text with al_draw_text from a TTF font.
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>

#include "bench/scene.h"

namespace {

double Run(const bench::Options& o) {
    if (!al_init()) return 0.0;
    al_set_new_display_flags(ALLEGRO_WINDOWED | ALLEGRO_OPENGL);
    al_set_new_display_option(ALLEGRO_VSYNC, 2, ALLEGRO_SUGGEST);  // 2: never wait
    ALLEGRO_DISPLAY* display = al_create_display(bench::kWidth, bench::kHeight);
    if (!display) return 0.0;
    // Straight (not premultiplied) alpha, as the other programs blend.
    al_set_blender(ALLEGRO_ADD, ALLEGRO_ALPHA, ALLEGRO_INVERSE_ALPHA);
    double fps = 0.0;
    if (o.text) {
        al_init_font_addon();
        al_init_ttf_addon();
        // A negative size asks Allegro for the total glyph height in pixels rather than units per
        // em.
        ALLEGRO_FONT* font = al_load_ttf_font(bench::kFontFile, -bench::kFontPixels, 0);
        if (!font) return 0.0;
        const auto sets = bench::Texts();
        const ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
        fps = bench::Measure(o, [&](long frame) {
            al_clear_to_color(al_map_rgb(0, 0, 0));
            // Holding batches the draws that follow until the release, which has to come before
            // the flip so that every queued draw reaches this frame.
            al_hold_bitmap_drawing(true);
            // Frames cycle through the prepared text sets: with frame % kTextSets, frame kTextSets
            // + 1 draws set 1 again.
            for (const auto& t : sets[static_cast<std::size_t>(frame % bench::kTextSets)])
                al_draw_text(font, white, static_cast<float>(t.x), static_cast<float>(t.y), 0,
                             t.text.c_str());
            al_hold_bitmap_drawing(false);
            al_flip_display();
            return true;
        });
        al_destroy_font(font);
    } else {
        ALLEGRO_BITMAP* sheet = al_create_bitmap(bench::kSheetWidth, bench::kSheetHeight);
        if (!sheet) return 0.0;
        const auto argb = bench::SheetArgb();
        ALLEGRO_LOCKED_REGION* lock =
            al_lock_bitmap(sheet, ALLEGRO_PIXEL_FORMAT_ARGB_8888, ALLEGRO_LOCK_WRITEONLY);
        for (int y = 0; y < bench::kSheetHeight; ++y)
            std::memcpy(static_cast<char*>(lock->data) + y * lock->pitch,
                        argb.data() + static_cast<std::size_t>(y) * bench::kSheetWidth,
                        bench::kSheetWidth * 4);
        al_unlock_bitmap(sheet);
        std::vector<ALLEGRO_BITMAP*> frames;
        for (int f = 0; f < bench::kFrames; ++f)
            frames.push_back(al_create_sub_bitmap(sheet, (f % bench::kSheetColumns) * bench::kTile,
                                                  (f / bench::kSheetColumns) * bench::kTile,
                                                  bench::kTile, bench::kTile));
        const auto sprites = bench::Sprites(o.count);
        fps = bench::Measure(o, [&](long) {
            al_clear_to_color(al_map_rgb(0, 0, 0));
            al_hold_bitmap_drawing(true);
            for (const auto& s : sprites)
                al_draw_bitmap(frames[static_cast<std::size_t>(s.frame)], static_cast<float>(s.x),
                               static_cast<float>(s.y), 0);
            al_hold_bitmap_drawing(false);
            al_flip_display();
            return true;
        });
        // The sub-bitmaps are destroyed before the sheet they refer into.
        for (auto* f : frames) al_destroy_bitmap(f);
        al_destroy_bitmap(sheet);
    }
    al_destroy_display(display);
    return fps;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options o;
    // Options that fail to parse end the program with status 2 before any display is made.
    if (!bench::ParseOptions(bench::Arguments(argc, argv), &o)) return 2;
    bench::Report(Run(o));
    return 0;
}
