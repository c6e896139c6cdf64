/// \file
/// Text: numbered fonts, one of them current, drawn in the current drawing colour.
#pragma once

#include <cstdint>

#include "engine/core/dxstring.h"

namespace vemtrax {

/// \addtogroup graphics
/// @{

/// A new font: the system's closest match to the face name, characters height pixels tall, bold
/// and italic when non-zero (spare is not used). Returns its number; 0 before SetGraphicMode. A
/// font that can't be made still gets a number, draws nothing and measures 0 (debug.log says
/// so). Font 1, current at the start, is a 12-pixel bold "Courier" made by SetGraphicMode.
int LoadFont(const DXString& name, int height, std::uint8_t bold, std::uint8_t italic,
             std::uint8_t spare);
/// Makes the font current. Any number is accepted; one that names no font makes the text calls
/// measure 0 and draw nothing.
void SetFont(int number);
/// Frees the font; its number is given out again by the next LoadFont. Freeing the current font
/// leaves no font current.
void FreeFont(int number);
/// The current font's number (1 at the start).
int CurrentFont();

/// Draws text with its top left corner at pixel (x, y) in the current drawing colour and font;
/// centreX and centreY centre it on x and y instead. Line breaks start new lines and tabs expand.
/// Nothing without a current font.
void DrawString(int x, int y, const DXString& text, bool centreX, bool centreY);
/// The text's width in pixels in the current font; 0 without one.
int TextWidth(const DXString& text);
/// The current font's line height in pixels (the text itself is not measured); 0 without one.
int TextHeight(const DXString& text);
/// The current font's line height in pixels; 0 without one.
int FontHeight();
/// The width of "X" in pixels in the current font; 0 without one.
int FontWidth();

/// @}

}  // namespace vemtrax
