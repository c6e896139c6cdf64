// Text: numbered fonts, one of them current, drawn in the current drawing colour.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"

namespace vemtrax {

int LoadFont(const DXString& name, int height, std::uint8_t bold, std::uint8_t italic,
             std::uint8_t spare);
void SetFont(int number);
void FreeFont(int number);
int CurrentFont();

void DrawString(int x, int y, const DXString& text, bool centreX, bool centreY);
int TextWidth(const DXString& text);
int TextHeight(const DXString& text);
int FontHeight();
int FontWidth();

}  // namespace vemtrax
