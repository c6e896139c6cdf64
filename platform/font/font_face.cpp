/*
 * Turns a Windows-style font request into an opened FreeType face and rasterises its characters
 * into coverage bitmaps. FontFace::Open first matches the request to a file: through fontconfig
 * natively, or through the bundled table in a browser. It then opens the file and decides whether
 * bold or italic must be synthesised because the matched face lacks them. Finally it sizes the
 * face and caches its ascent and descent. Render works on a face that Open returned and reuses
 * those synthesis decisions for every glyph. All faces share one FreeType library, counted up by
 * each opened face and closed with the last one.
 */
#include "platform/font/font_face.h"

#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#ifdef __EMSCRIPTEN__
#include <sys/stat.h>

#include <cctype>
#include <string>
#endif
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

namespace vemtrax {

namespace {

// One FreeType library for all faces, made with the first face and closed with the last.
FT_Library g_library = nullptr;
// Counts successful AcquireLibrary calls; each Impl destructor undoes one, so the library lives as
// long as any Impl does.
int g_faces = 0;

bool AcquireLibrary() {
    // A failed init leaves the count untouched, so no Impl may be created in that case, since its
    // destructor would release a reference never taken.
    if (g_library == nullptr && FT_Init_FreeType(&g_library) != 0) {
        g_library = nullptr;
        return false;
    }
    ++g_faces;
    return true;
}

void ReleaseLibrary() {
    // Once the count reaches zero the library is closed, and the next AcquireLibrary creates a
    // fresh one.
    if (--g_faces == 0 && g_library != nullptr) {
        FT_Done_FreeType(g_library);
        g_library = nullptr;
    }
}

#ifdef __EMSCRIPTEN__
// fontconfig's weight and slant numbers, in which a match is described below.
constexpr int FC_WEIGHT_REGULAR = 80;
constexpr int FC_WEIGHT_DEMIBOLD = 180;
constexpr int FC_WEIGHT_BOLD = 200;
constexpr int FC_SLANT_ROMAN = 0;
constexpr int FC_SLANT_ITALIC = 100;
#endif

struct MatchedFile {
    std::string path;
    std::string family;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

#ifdef __EMSCRIPTEN__
// A browser has no fontconfig: the page bundles these faces in kFontFolder, and the names games
// use pick them as fontconfig picks the same files natively. Any other name gets the default
// face, DejaVu Sans as natively when it is bundled, else Nimbus Sans.
constexpr const char* kFontFolder = "/vemtrax/fonts/";

// files is indexed by a style number: 1 bold, 2 italic, 3 both, the numbering PickStyle builds.
struct BundledFamily {
    const char* family;
    const char* names[4];  // lower case, without spaces; null ends the list early
    const char* files[4];  // regular, bold, italic, bold italic; null: not bundled
};

// kDejaVuSans and kNimbusSans index into this array, so reordering it means updating them;
// MatchFace also searches the families in this order.
constexpr BundledFamily kBundled[] = {
    {"Nimbus Mono PS",
     {"courier", "couriernew", "nimbusmonops", nullptr},
     {"NimbusMonoPS-Regular.otf", "NimbusMonoPS-Bold.otf", "NimbusMonoPS-Italic.otf",
      "NimbusMonoPS-BoldItalic.otf"}},
    {"Nimbus Sans",
     {"arial", "helvetica", "nimbussans", nullptr},
     {"NimbusSans-Regular.otf", "NimbusSans-Bold.otf", "NimbusSans-Italic.otf",
      "NimbusSans-BoldItalic.otf"}},
    {"Nimbus Roman",
     {"timesnewroman", "times", "nimbusroman", nullptr},
     {"NimbusRoman-Regular.otf", "NimbusRoman-Bold.otf", "NimbusRoman-Italic.otf",
      "NimbusRoman-BoldItalic.otf"}},
    {"DejaVu Sans",
     {"dejavusans", nullptr, nullptr, nullptr},
     {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", nullptr, nullptr}},
};
constexpr std::size_t kDejaVuSans = 3;
constexpr std::size_t kNimbusSans = 1;

// Case and blanks do not count in a family name, as for fontconfig.
std::string FoldName(const std::string& name) {
    std::string folded;
    for (const char c : name) {
        if (c == ' ' || c == '\t') continue;
        // The cast to unsigned char keeps bytes above 0x7F out of tolower's undefined negative
        // range.
        folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return folded;
}

bool IsFile(const std::string& path) {
    struct stat st {};
    // Files are checked on disk at every match, so a bundle lacking some style files falls through
    // to the next choice.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The family's bundled file closest to the style asked for: the style itself, then without the
// italic, then without the bold, then the regular face; the engine slants or thickens the rest.
bool PickStyle(const BundledFamily& family, bool bold, bool italic, MatchedFile* match) {
    const int wanted = (bold ? 1 : 0) + (italic ? 2 : 0);
    // For bold italic (3) the order is 3, 1, 2, 0: bold italic, bold, italic, regular. For plain
    // italic (2) it is 2, 0, 2, 0, where the repeat costs only a second stat.
    const int order[4] = {wanted, wanted & 1, wanted & 2, 0};
    for (const int style : order) {
        const char* file = family.files[style];
        if (file == nullptr) continue;
        const std::string path = std::string(kFontFolder) + file;
        if (!IsFile(path)) continue;
        match->path = path;
        match->family = family.family;
        match->index = 0;
        // Weight and slant describe the file actually picked, not the request, so Open can tell
        // what to synthesise. DejaVu Sans has no italic file, so an italic request there gets
        // slant roman and is slanted by the engine.
        match->weight = (style & 1) != 0 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
        match->slant = (style & 2) != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
        return true;
    }
    return false;
}

bool MatchFace(const FontFaceRequest& request, MatchedFile* match) {
    // The same bold threshold that Open uses to decide on emboldening.
    const bool bold = request.weight >= 600;
    const std::string name = FoldName(request.faceName);
    for (const BundledFamily& family : kBundled) {
        for (const char* known : family.names) {
            // Null entries pad the names array and are skipped. A named family whose files are all
            // missing lets the search go on to the fallbacks.
            if (known != nullptr && name == known) {
                if (PickStyle(family, bold, request.italic, match)) return true;
            }
        }
    }
    // Unknown names try DejaVu Sans, then Nimbus Sans, then any family with any file. The result
    // is false only when no bundled file exists at all.
    if (PickStyle(kBundled[kDejaVuSans], bold, request.italic, match)) return true;
    if (PickStyle(kBundled[kNimbusSans], bold, request.italic, match)) return true;
    for (const BundledFamily& family : kBundled) {
        if (PickStyle(family, bold, request.italic, match)) return true;
    }
    return false;
}
#else
bool MatchFace(const FontFaceRequest& request, MatchedFile* match) {
    if (FcInit() == FcFalse) return false;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return false;
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(request.faceName.c_str()));
    // FcWeightFromOpenType converts the request's 100..900 scale into fontconfig's weight numbers,
    // which Open later compares with FC_WEIGHT_DEMIBOLD.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(request.weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Asking for scalable faces steers the match away from bitmap-only fonts, which Open would
    // reject anyway.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Substitution must run before FcFontMatch: it adds the configuration's aliases for the family
    // and defaults for the unset properties.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (found == nullptr) return false;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    // file and family point into found's storage; the std::string assignments copy them before
    // FcPatternDestroy frees it.
    bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file != nullptr;
    if (ok) {
        match->path = reinterpret_cast<const char*>(file);
        if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch && family) {
            match->family = reinterpret_cast<const char*>(family);
        }
        // A missing property keeps MatchedFile's default: index 0, regular weight, roman slant.
        FcPatternGetInteger(found, FC_INDEX, 0, &match->index);
        FcPatternGetInteger(found, FC_WEIGHT, 0, &match->weight);
        FcPatternGetInteger(found, FC_SLANT, 0, &match->slant);
    }
    FcPatternDestroy(found);
    return ok;
}
#endif

}  // namespace

struct FontFace::Impl {
    FT_Face face = nullptr;
    bool embolden = false;  // the face found is lighter than asked: thicken the outlines
    bool oblique = false;   // the face found is upright but italic was asked: slant it
    bool antialiased = true;
    // An Impl is made only after AcquireLibrary succeeded, so the destructor always releases,
    // including on Open's early returns.
    ~Impl() {
        if (face != nullptr) FT_Done_Face(face);
        ReleaseLibrary();
    }
};

std::unique_ptr<FontFace> FontFace::Open(const FontFaceRequest& request) {
    MatchedFile match;
    // Matching runs before the library is acquired, so a failed match holds no reference. The Impl
    // is created right after the acquire, so its destructor balances it on every later failure.
    if (!MatchFace(request, &match)) return nullptr;
    if (!AcquireLibrary()) return nullptr;
    auto impl = std::make_unique<Impl>();
    if (FT_New_Face(g_library, match.path.c_str(), match.index, &impl->face) != 0) {
        // Nulled so that ~Impl skips FT_Done_Face for a face that never opened; it still releases
        // the library.
        impl->face = nullptr;
        return nullptr;
    }
    FT_Face face = impl->face;
    if (!FT_IS_SCALABLE(face)) return nullptr;
    // Requesting weight 700 and matching a regular file (fontconfig weight 80) sets embolden.
    // Matching a bold file (200) does not.
    impl->embolden = request.weight >= 600 && match.weight < FC_WEIGHT_DEMIBOLD;
    impl->oblique = request.italic && match.slant == FC_SLANT_ROMAN;
    impl->antialiased = request.antialiased;

    // Height 0 asks for the default size, taken as a 16-pixel cell.
    int height = request.height == 0 ? 16 : request.height;
    double em;
    if (height < 0) {
        em = -static_cast<double>(height);
    } else {
        // A positive height is a cell height, so em = height * units_per_EM / (ascender -
        // descender). With 2048 units per em and a 2384-unit cell, height 16 gives 13.74, rounded
        // to 14 pixels. A zero cell takes the height as the em.
        int cell = face->ascender - face->descender;
        em = cell > 0 ? static_cast<double>(height) * face->units_per_EM / cell : height;
    }
    em = std::max(1.0, std::round(em));
    double emX = em;
    // A width scales the em horizontally against the OS/2 average width. Width 8 with 1000 units
    // per em and xAvgCharWidth 500 gives 16 pixels. Without an OS/2 table the em stays square.
    if (request.width > 0) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 != nullptr && os2->xAvgCharWidth > 0) {
            emX = std::max(1.0, std::round(static_cast<double>(request.width) * face->units_per_EM /
                                           os2->xAvgCharWidth));
        }
    }
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(emX), static_cast<FT_UInt>(em)) != 0) {
        return nullptr;
    }
    std::unique_ptr<FontFace> result(new FontFace());
    // Size metrics are 26.6 fixed point, and adding 63 before the shift rounds up. An ascender of
    // 840 (13.125 px) gives 14; one of 832 gives 13.
    result->ascent_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    result->descent_ = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    // Keeps LineHeight positive for a face that reports no vertical extent.
    if (result->ascent_ + result->descent_ <= 0) result->ascent_ = static_cast<int>(em);
    result->path_ = match.path;
    result->family_ = match.family;
    result->impl_ = std::move(impl);
    return result;
}

FontFace::~FontFace() = default;

bool FontFace::Render(std::uint32_t codepoint, GlyphBitmap* out) {
    FT_Face face = impl_->face;
    // FT_LOAD_NO_BITMAP skips embedded bitmaps so the slot holds an outline, which the oblique and
    // embolden steps below work on.
    FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP |
                     (impl_->antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    if (FT_Load_Char(face, codepoint, flags) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    // Both transforms act on the outline, so they must come before FT_Render_Glyph.
    if (impl_->oblique) FT_GlyphSlot_Oblique(slot);
    if (impl_->embolden) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, impl_->antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) !=
        0) {
        return false;
    }
    const FT_Bitmap& bmp = slot->bitmap;
    GlyphBitmap glyph;
    glyph.width = static_cast<int>(bmp.width);
    glyph.height = static_cast<int>(bmp.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    // advance.x is 26.6 fixed point, and adding 32 rounds to the nearest pixel: 544 (8.5 px) gives
    // 9.
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.coverage.assign(static_cast<std::size_t>(glyph.width) * glyph.height, 0);
    for (int y = 0; y < glyph.height; ++y) {
        // A negative pitch means the rows are stored bottom-up.
        const unsigned char* row =
            bmp.pitch >= 0
                ? bmp.buffer + static_cast<std::ptrdiff_t>(y) * bmp.pitch
                : bmp.buffer + static_cast<std::ptrdiff_t>(glyph.height - 1 - y) * (-bmp.pitch);
        std::uint8_t* dst = &glyph.coverage[static_cast<std::size_t>(y) * glyph.width];
        for (int x = 0; x < glyph.width; ++x) {
            if (bmp.pixel_mode == FT_PIXEL_MODE_MONO) {
                // One-bit rows pack eight pixels per byte, most significant bit first. x = 10
                // reads bit 0x20 of byte 1, and a set bit becomes full coverage.
                dst[x] = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0;
            } else {
                // Gray bitmaps already hold one 0..255 byte per pixel.
                dst[x] = row[x];
            }
        }
    }
    *out = std::move(glyph);
    return true;
}

std::uint32_t AnsiToUnicode(std::uint8_t c) {
    // Windows-1252 differs from Latin-1 only in 0x80..0x9F; its five holes stay as they are.
    static const std::uint16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Only bytes 0x80..0x9F go through the table; every other byte already equals its code point.
    if (c >= 0x80 && c < 0xA0) return kHigh[c - 0x80];
    return c;
}

}  // namespace vemtrax
