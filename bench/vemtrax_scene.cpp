// The peer benchmark's scene through the engine, called exactly as a game calls it: LoadTileSheet
// once, then per frame UpdateFrame, ClearScreen, DrawImage or DrawString, EndFrame.
#include <unistd.h>

#include <sstream>

#include "bench/scene.h"
#include "engine/graphics/graphics.h"
#include "engine/shell/shell.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Sets the mode, then times either the text scene or the sprite scene, returning what
// bench::Measure returns for the chosen one.
double Run(const bench::Options& o) {
    using namespace vemtrax;
    SetGraphicMode(bench::kWidth, bench::kHeight, 32, 2, 0);
    SetClearColor(0, 0, 0);
    if (o.text) {
        const auto sets = bench::Texts();
        // Each text is turned into a DXString once, before timing, so the timed frames only draw.
        std::vector<std::vector<DXString>> strings(sets.size());
        for (std::size_t s = 0; s < sets.size(); ++s)
            for (const auto& t : sets[s]) strings[s].emplace_back(t.text.c_str());
        SetDrawColor(255, 255, 255, 255);
        return bench::Measure(o, [&](long frame) {
            // A false from UpdateFrame is handed back to bench::Measure without drawing that
            // frame.
            if (!UpdateFrame()) return false;
            ClearScreen();
            // frame % kTextSets walks the sets in turn; frame kTextSets + 1 draws set 1 again.
            const std::size_t s = static_cast<std::size_t>(frame % bench::kTextSets);
            for (std::size_t i = 0; i < sets[s].size(); ++i)
                DrawString(sets[s][i].x, sets[s][i].y, strings[s][i], false, false);
            EndFrame();
            return true;
        });
    }
    // The sheet goes through a file, as a game's would.
    const std::string path = "/tmp/vemtrax-bench-sheet-" + std::to_string(getpid()) + ".png";
    // The path carries the process id, so two runs at once write different files; rows are
    // kSheetWidth * 4 bytes of RGBA.
    const auto rgba = bench::SheetRgba();
    stbi_write_png(path.c_str(), bench::kSheetWidth, bench::kSheetHeight, 4, rgba.data(),
                   bench::kSheetWidth * 4);
    const int sheet = LoadTileSheet(path.c_str(), bench::kTile, bench::kTile, 0, bench::kFrames);
    // The file is removed once LoadTileSheet has returned; the sheet stays reachable through its
    // handle until FreeImage.
    std::remove(path.c_str());
    const auto sprites = bench::Sprites(o.count);
    const double fps = bench::Measure(o, [&](long) {
        if (!UpdateFrame()) return false;
        ClearScreen();
        // Sprites are drawn in vector order, one DrawImage each, with the frame each sprite names.
        for (const auto& s : sprites) DrawImage(sheet, s.x, s.y, s.frame);
        EndFrame();
        return true;
    });
    FreeImage(sheet);
    return fps;
}

}  // namespace

namespace vemtrax {

void GameMain() {
    // The command line is split on whitespace into words for ParseOptions.
    std::istringstream line(GetAppCommandLine().CStr());
    std::vector<std::string> args;
    for (std::string word; line >> word;) args.push_back(word);
    bench::Options o;
    // Bad arguments print the usage and still report a rate of 0.0.
    if (!bench::ParseOptions(args, &o)) {
        std::fprintf(stderr, "usage: vemtrax_scene sprites N [seconds] [warm-up] | text ...\n");
        bench::Report(0.0);
        return;
    }
    bench::Report(Run(o));
}

}  // namespace vemtrax

// Declaring the const pointer extern first gives the definition below external linkage; a
// namespace-scope const would otherwise be internal and unreachable by name from other files.
extern void (*const vemtraxSceneEntry)();
void (*const vemtraxSceneEntry)() = &vemtrax::GameMain;
