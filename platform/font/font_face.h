// A font face found through fontconfig (in a browser, among the faces the page bundles) and
// rasterised with FreeType, with the metrics the font objects measure and draw with. Pure CPU
// work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vemtrax {

struct GlyphBitmap {
    int width = 0;  // bitmap size in pixels
    int height = 0;
    int left = 0;                        // from the pen position to the bitmap's left edge
    int top = 0;                         // from the baseline up to the bitmap's top row
    int advance = 0;                     // pen movement in whole pixels
    std::vector<std::uint8_t> coverage;  // width * height, 0..255, top row first
};

struct FontFaceRequest {
    std::string faceName;  // a Windows face name such as "Courier"
    int height = 0;        // negative: character (em) height; positive: cell height; 0: default
    int width = 0;         // average character width in pixels; 0: the face's own proportions
    int weight = 400;      // 100..900; 600 and up is bold
    bool italic = false;
    bool antialiased = true;
};

class FontFace {
  public:
    // Null when no face can be found or opened.
    static std::unique_ptr<FontFace> Open(const FontFaceRequest& request);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int LineHeight() const { return ascent_ + descent_; }
    const std::string& FilePath() const { return path_; }
    const std::string& FamilyName() const { return family_; }

    // Rasterises one Unicode character (a missing one gives the face's missing-glyph box);
    // false only when FreeType fails outright.
    bool Render(std::uint32_t codepoint, GlyphBitmap* out);

  private:
    FontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int ascent_ = 0;
    int descent_ = 0;
    std::string path_;
    std::string family_;
};

// The Unicode character of a byte of the ANSI (Windows-1252) code page.
std::uint32_t AnsiToUnicode(std::uint8_t c);

}  // namespace vemtrax
