// DXString: the engine's owned, NUL-terminated 8-bit string, and its free operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vemtrax {

class DXString {
  public:
    DXString();                  // empty: a one-byte buffer holding NUL
    DXString(const char* text);  // NOLINT: implicit, as every engine call takes C text too
    // C++ strings convert as C text does, so every call that takes the engine string takes
    // std::string and std::string_view too; the text ends at its first NUL, if it holds one.
    DXString(std::string_view text);    // NOLINT: implicit on purpose
    DXString(const std::string& text);  // NOLINT: implicit on purpose
    DXString(const DXString& other);
    DXString(DXString&& other) noexcept;
    DXString(int n, char c);  // fill form: n (at least 1) copies of c, then NUL
    ~DXString();

    DXString& operator=(const DXString& other);  // same as Assign
    DXString& operator=(DXString&& other) noexcept;

    // A destroyed or moved-from string reads as the empty text; a null C text counts as empty.
    const char* CStr() const;
    // The text as a view into the buffer, valid until the string changes or is destroyed.
    std::string_view View() const { return CStr(); }
    int Length() const;
    // Indexes outside the buffer read 0 and writes there are dropped; the buffer's last byte is
    // kept as the terminator, so only NUL may be written at it.
    char& CharAt(int index);
    char CharAt(int index) const;
    void SetCharAt(int index, char c);
    void Assign(const DXString& source);
    void Append(const DXString& text);
    void Append(const char* text);
    bool Equals(const DXString& other) const;
    bool Equals(const char* other) const;
    bool Differs(const char* other) const;
    int FirstCharCode() const;

    // Bytes in the buffer including the terminator (0 once destroyed).
    int Capacity() const { return capacity_; }

    // Destroys the buffer early; destroying twice is harmless.
    void Destroy();

  private:
    // Builds a string from the first `length` bytes of text (no NUL needed among them).
    friend DXString MakeDXString(const char* text, int length);

    char* data_;
    // Kept so that CharAt and SetCharAt can refuse indexes outside the buffer.
    int capacity_;
};

// Concat: the result is cut at 255 characters, as it is built in a 256-byte buffer.
DXString Concat(const DXString& a, const DXString& b);
DXString Left(const DXString& s, int n);
DXString Right(const DXString& s, int n);
// Mid: a negative start gives the empty string.
DXString Mid(const DXString& s, int start, int count);
// ReplaceAll: an empty search text matches nothing, so the result is the empty string.
DXString ReplaceAll(const DXString& s, const DXString& search, const DXString& replacement);
// ToUpper / ToLower change their argument in place (as designed) and also return a copy of it.
DXString ToUpper(DXString& s);
DXString ToLower(DXString& s);
// Trim: a trimmed text longer than 100 characters is cut to its first 100.
DXString Trim(const DXString& s);
// PadRight, PadLeft: a width above 100 is taken as 100.
DXString PadRight(const DXString& s, int width);
DXString PadLeft(const DXString& s, int width);
// Repeat: a result that would not fit an int length gives the empty string.
DXString Repeat(const DXString& s, int n);
DXString IntToString(std::int32_t v);
DXString UnsignedToString(std::uint32_t v);
DXString FloatToString(float x);
DXString HexString(std::int32_t v);
// BinaryString: 0 gives "0".
DXString BinaryString(std::int32_t v);
DXString CharString(char c);
// Find: the result is the distance of the match from start; a negative start gives -1.
int Find(const DXString& s, const DXString& pattern, int start);
// StringToInt: values beyond the int range saturate at INT_MIN / INT_MAX.
int StringToInt(const DXString& s);
int StringToInteger(const DXString& s);  // the second entry point of StringToInt

}  // namespace vemtrax
