// The utility library's font object: a face found by name, glyphs rasterised on demand into
// texture atlases, text measured and drawn as textured quads through the device.
#pragma once

#include "platform/gpu/gpu.h"

namespace vemtrax {

// Text formats DrawTextA understands.
constexpr DWORD DT_TOP = 0x0;
constexpr DWORD DT_LEFT = 0x0;
constexpr DWORD DT_CENTER = 0x1;
constexpr DWORD DT_RIGHT = 0x2;
constexpr DWORD DT_VCENTER = 0x4;
constexpr DWORD DT_BOTTOM = 0x8;
constexpr DWORD DT_WORDBREAK = 0x10;  // accepted; lines break only at line breaks
constexpr DWORD DT_SINGLELINE = 0x20;
constexpr DWORD DT_EXPANDTABS = 0x40;
constexpr DWORD DT_NOCLIP = 0x100;
constexpr DWORD DT_CALCRECT = 0x400;

constexpr DWORD FW_NORMAL = 400;
constexpr DWORD FW_BOLD = 700;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr DWORD NONANTIALIASED_QUALITY = 3;

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    BYTE tmItalic;
};

class ID3DXFont : public IUnknown {
  public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetTextMetricsA(TEXTMETRICA* metrics) = 0;
    // Measures (DT_CALCRECT: the rectangle's right and bottom are set to the text's extent, from
    // its left and top) or draws the text, and returns the text's height; 0 on failure. count -1
    // means NUL-terminated. sprite must be null. Text is in the ANSI code page. "\n", "\r\n" and
    // "\r" start new lines; a line break at the very end adds no empty line. Tabs always advance
    // to the next stop of 8 average character widths, with or without DT_EXPANDTABS, so that a
    // measured text and the drawn one agree. Drawing is never clipped: the rectangle places the
    // text (alignment flags work inside it). The colour, alpha included, modulates the glyphs.
    // Every device state the drawing changes is put back before it returns.
    virtual INT DrawTextA(void* sprite, const char* text, INT count, RECT* rect, DWORD format,
                          D3DCOLOR color) = 0;
    // Rasterises characters ahead of use.
    virtual HRESULT PreloadCharacters(UINT first, UINT last) = 0;
    // Atlases are managed textures: nothing to do around a reset.
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;
};

using LPD3DXFONT = ID3DXFont*;

// height: negative is the character height in pixels, positive the cell height, 0 a default
// size. weight 600 and up is bold (synthesised when the face has no bold). quality
// NONANTIALIASED_QUALITY gives one-bit glyphs, anything else antialiased ones. The face name is
// matched through fontconfig ("Courier" finds a Courier-metric monospace face). charSet,
// outputPrecision and pitchAndFamily are accepted and ignored. Fails with D3DERR_INVALIDCALL for
// null arguments and D3DERR_NOTAVAILABLE when no face can be opened.
HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight,
                        UINT mipLevels, BOOL italic, DWORD charSet, DWORD outputPrecision,
                        DWORD quality, DWORD pitchAndFamily, const char* faceName,
                        ID3DXFont** font);

}  // namespace vemtrax
