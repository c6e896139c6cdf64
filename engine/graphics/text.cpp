/*
 * Keeps a table of numbered fonts and one current font number, and draws and measures text through
 * the current font's D3DX font object. Each font keeps its face, height and style fields, so
 * ReleaseFonts can drop its object and RebuildFonts can make it again around a device reset. Every
 * text call goes through CurrentFontObject, so a current number that names no font, or a null
 * object, means nothing is drawn and 0 is measured.
 */
#include "engine/graphics/text.h"

#include <memory>

#include "engine/graphics/device.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/drawing.h"
#include "engine/graphics/text_internal.h"
#include "engine/shell/checking.h"
#include "engine/shell/debug_log.h"
#include "platform/font/d3dx_font.h"

namespace vemtrax {

namespace {

// Null outside CreateFontTable..DeleteFontTable; each entry point tests it before touching slots.
std::unique_ptr<FontTable> g_fonts;
// Not checked against the table when it is set, so it can name a freed font.
int g_currentFont = 1;

// Makes the font object from the stored fields; a failure leaves it null.
void CreateFontObject(Font* font) {
    // Without a device the object stays null; RebuildFonts can make it later.
    if (GetDevice() == nullptr) return;
    ComPtr<ID3DXFont> object;
    // The height is negated so that the system matches the character height rather than the cell
    // height.
    HRESULT hr =
        D3DXCreateFontA(GetDevice(), -font->height, 0, font->bold != 0 ? FW_BOLD : FW_NORMAL, 1,
                        font->italic != 0 ? 1 : 0, 0, 0, ANTIALIASED_QUALITY, 2,
                        font->faceName.CStr(), object.GetAddressOf());
    // On failure the font still keeps its number and fields, with a null object that the text
    // calls treat as no font.
    if (FAILED(hr) || object == nullptr) {
        DXString line("LoadFont : cannot create font ");
        line.Append(font->faceName);
        DebugLog(line);
        return;
    }
    font->fontObject = std::move(object);
}

// The current font's object; null when the number names no font or the object is released.
ID3DXFont* CurrentFontObject() {
    if (g_fonts == nullptr) return nullptr;
    Font* font = g_fonts->slots.Get(g_currentFont);
    return font != nullptr ? font->fontObject.Get() : nullptr;
}

// The DT_CALCRECT extent of a text in the current font; empty when there is no font object.
RECT Measure(const char* text) {
    RECT rect{0, 0, 0, 0};
    ID3DXFont* font = CurrentFontObject();
    // DT_CALCRECT only grows the rectangle from its 0,0 corner to the text's extent; a length of
    // -1 reads the text up to its terminating zero.
    if (font != nullptr) font->DrawTextA(nullptr, text, -1, &rect, DT_CALCRECT, 0xFFFFFFFFu);
    return rect;
}

int MeasureWidth(const char* text) {
    const RECT r = Measure(text);
    return r.right - r.left;
}

// For the checking mode: what is wrong with a font number, or with text calls in the current font.
const char* FontFault(int number) {
    if (g_fonts == nullptr) return check::kBeforeDevice;
    return g_fonts->slots.IsValid(number) ? nullptr : "no font has this handle";
}

const char* CurrentFontFault() {
    if (g_fonts == nullptr) return check::kBeforeDevice;
    return g_fonts->slots.IsValid(g_currentFont) ? nullptr
                                                 : "the current font (SetFont) names no font";
}

int MeasureHeight(const char* text) {
    const RECT r = Measure(text);
    return r.bottom - r.top;
}

}  // namespace

FontTable* GetFontTable() {
    return g_fonts.get();
}

void CreateFontTable() {
    g_fonts = std::make_unique<FontTable>();
    LoadFont("Courier", 12, 1, 0, 0);
    g_currentFont = 1;
}

void DeleteFontTable() {
    g_fonts.reset();
}

int LoadFont(const DXString& name, int height, std::uint8_t bold, std::uint8_t italic,
             std::uint8_t spare) {
    VEMTRAX_CHECK_NAME(name.CStr(), g_fonts == nullptr ? check::kBeforeDevice : nullptr);
    if (g_fonts == nullptr) return 0;
    auto font = std::make_unique<Font>();
    font->faceName = name;
    font->height = height;
    font->bold = bold;
    font->italic = italic;
    font->spare = spare;
    // The font is added even when its object is null, so a face that fails still uses up a number.
    CreateFontObject(font.get());
    return g_fonts->slots.Add(std::move(font));
}

// Any number is accepted; one that names no font makes text calls measure 0 and draw nothing.
void SetFont(int number) {
    // The check only reports a fault; the number is stored either way.
    VEMTRAX_CHECK(number, FontFault(number));
    g_currentFont = number;
}

void FreeFont(int number) {
    VEMTRAX_CHECK(number, check::IgnoreZero(number, FontFault(number)));
    // The current number is left as it is, so freeing the current font leaves the text calls with
    // no font.
    if (g_fonts != nullptr) g_fonts->slots.Remove(number);
}

int CurrentFont() {
    return g_currentFont;
}

void DrawString(int x, int y, const DXString& text, bool centreX, bool centreY) {
    VEMTRAX_CHECK_CALL(CurrentFontFault());
    VEMTRAX_CHECK_QUIET();
    // Half the width is taken in unsigned arithmetic: a width of 101 moves x left by 50.
    if (centreX) x -= static_cast<int>(static_cast<unsigned>(TextWidth(text)) / 2u);
    if (centreY) y -= static_cast<int>(static_cast<unsigned>(TextHeight(text)) / 2u);
    ID3DXFont* font = CurrentFontObject();
    if (font == nullptr) return;
    RECT rect{x, y, x, y};
    const D3DCOLOR color = GetDrawColor();
    // The first call stretches the rectangle from (x, y) to fit the text, so the drawing call's
    // rectangle holds all of it.
    font->DrawTextA(nullptr, text.CStr(), -1, &rect, DT_CALCRECT, color);
    font->DrawTextA(nullptr, text.CStr(), -1, &rect, DT_EXPANDTABS, color);
}

int TextWidth(const DXString& text) {
    VEMTRAX_CHECK_CALL(CurrentFontFault());
    return MeasureWidth(text.CStr());
}

int TextHeight(const DXString& /*text*/) {
    VEMTRAX_CHECK_CALL(CurrentFontFault());
    // Measuring "|" gives the line height, so the text is ignored and FontHeight returns the same
    // value.
    return MeasureHeight("|");
}

int FontHeight() {
    VEMTRAX_CHECK_CALL(CurrentFontFault());
    return MeasureHeight("|");
}

int FontWidth() {
    VEMTRAX_CHECK_CALL(CurrentFontFault());
    return MeasureWidth("X");
}

void ReleaseFonts() {
    if (g_fonts == nullptr) return;
    for (auto entry : g_fonts->slots) entry.element.fontObject.Reset();
}

void RebuildFonts() {
    if (g_fonts == nullptr) return;
    for (auto entry : g_fonts->slots) {
        // Only null objects are made again, so a font that failed earlier gets another try.
        if (entry.element.fontObject == nullptr) CreateFontObject(&entry.element);
    }
}

}  // namespace vemtrax
