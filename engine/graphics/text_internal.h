// The font table behind the font numbers (engine-internal).
#pragma once

#include <cstdint>

#include "engine/core/handle_table.h"
#include "engine/graphics/text.h"
#include "platform/com_ptr.h"
#include "platform/font/d3dx_font.h"

namespace vemtrax {

struct Font {
    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    ComPtr<ID3DXFont> fontObject;  // null while the device is lost or if creation failed
    DXString faceName;
    std::int32_t height = 0;
    std::uint8_t bold = 0;
    std::uint8_t italic = 0;
    std::uint8_t spare = 0;  // kept, has no effect
};

struct FontTable {
    HandleTable<Font> slots;  // font count = slots.Count()
};

// The engine's one font table; null outside InitDevice..ShutdownDevice.
FontTable* GetFontTable();
// Makes the table with font 1 ("Courier", 12, bold) and makes font 1 current.
void CreateFontTable();
void DeleteFontTable();

// Lost device: drop every font object; after the reset, make them again from the stored fields.
void ReleaseFonts();
void RebuildFonts();

}  // namespace vemtrax
