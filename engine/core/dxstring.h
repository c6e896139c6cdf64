/// \file
/// DXString: the engine's owned, NUL-terminated 8-bit string, and its free operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vemtrax {

/// \addtogroup core
/// @{

/// The engine's one string type: an owned heap buffer of 8-bit characters (bytes, no encoding
/// conversion), always ending in NUL and copied deeply. Every engine call that takes or gives a
/// name, path or text uses it. No operation reports an error.
class DXString {
  public:
    /// Empty: a one-byte buffer holding NUL.
    DXString();
    /// A copy of C text; a null pointer counts as empty.
    DXString(const char* text);  // NOLINT: implicit, as every engine call takes C text too
    /// C++ strings convert as C text does, so every call that takes the engine string takes
    /// std::string and std::string_view too; the text ends at its first NUL, if it holds one.
    DXString(std::string_view text);  // NOLINT: implicit on purpose
    /// As the std::string_view form.
    DXString(const std::string& text);  // NOLINT: implicit on purpose
    /// A copy of the other string's text, in a buffer of its length + 1.
    DXString(const DXString& other);
    /// Takes the other string's buffer; the other then reads as the empty text.
    DXString(DXString&& other) noexcept;
    /// Fill form: n (raised to 1 when below 1) copies of c, then NUL. With c = NUL it is an empty
    /// text with room for n characters, to be written with SetCharAt.
    DXString(int n, char c);
    /// Frees the buffer (Destroy).
    ~DXString();

    /// Same as Assign.
    DXString& operator=(const DXString& other);
    /// Takes the other string's buffer; the other then reads as the empty text.
    DXString& operator=(DXString&& other) noexcept;

    /// The text, valid until the string changes or is destroyed. A destroyed or moved-from string
    /// reads as the empty text.
    const char* CStr() const;
    /// The text as a view into the buffer, valid until the string changes or is destroyed.
    std::string_view View() const { return CStr(); }
    /// Bytes before the first NUL (counted on each call).
    int Length() const;
    /// The byte at index, for reading or writing. An index outside the buffer reads 0 and a write
    /// there is dropped; the buffer's last byte, the terminator, is not handed out for writing.
    char& CharAt(int index);
    /// The byte at index; 0 for an index outside the buffer.
    char CharAt(int index) const;
    /// Writes the byte at index in place (a NUL shortens the text); the buffer never grows. An
    /// index outside the buffer is ignored, and only NUL may be written at the last byte.
    void SetCharAt(int index, char c);
    /// Replaces the text with a copy of the source's; assigning a string to itself is safe.
    void Assign(const DXString& source);
    /// Adds the text at the end, in a new buffer of the exact size (no length limit).
    void Append(const DXString& text);
    /// Adds C text at the end; a null pointer adds nothing.
    void Append(const char* text);
    /// True when the texts are byte for byte the same (case-sensitive).
    bool Equals(const DXString& other) const;
    /// True when the texts are byte for byte the same; a null pointer counts as empty.
    bool Equals(const char* other) const;
    /// The negation of Equals.
    bool Differs(const char* other) const;
    /// The first byte as a signed 8-bit value (-128 to 127; bytes 128 to 255 are negative), 0 for
    /// the empty text.
    int FirstCharCode() const;

    /// Bytes in the buffer including the terminator (0 once destroyed).
    int Capacity() const { return capacity_; }

    /// Destroys the buffer early; destroying twice is harmless. The string then reads as empty.
    void Destroy();

  private:
    // Builds a string from the first `length` bytes of text (no NUL needed among them).
    friend DXString MakeDXString(const char* text, int length);

    char* data_;
    // Kept so that CharAt and SetCharAt can refuse indexes outside the buffer.
    int capacity_;
};

/// a's text followed by b's, cut at 255 characters, as it is built in a 256-byte buffer.
DXString Concat(const DXString& a, const DXString& b);
/// The first n characters; n is clamped to 0 to Length(s).
DXString Left(const DXString& s, int n);
/// The last n characters; n is clamped to 0 to Length(s).
DXString Right(const DXString& s, int n);
/// Up to count characters from index start, stopping at the end of s. Empty for a negative start,
/// a start past the end, or a count of 0 or less.
DXString Mid(const DXString& s, int start, int count);
/// Every occurrence of search replaced, left to right and without overlap. Without any
/// occurrence the result is the empty string, not s; an empty search text matches nothing, so
/// it gives the empty string too.
DXString ReplaceAll(const DXString& s, const DXString& search, const DXString& replacement);
/// Maps a to z onto A to Z in s itself (as designed) and returns a copy of it; other bytes stay.
DXString ToUpper(DXString& s);
/// Maps A to Z onto a to z in s itself (as designed) and returns a copy of it; other bytes stay.
DXString ToLower(DXString& s);
/// s without leading and trailing spaces (character 32 only); a result longer than 100
/// characters is cut to its first 100.
DXString Trim(const DXString& s);
/// Exactly width characters: s cut at width, spaces after it. A width of 0 or less gives the
/// empty string; a width above 100 is taken as 100.
DXString PadRight(const DXString& s, int width);
/// Exactly width characters: the last characters of s at the right, spaces before them. A width
/// of 0 or less gives the empty string; a width above 100 is taken as 100.
DXString PadLeft(const DXString& s, int width);
/// s written n times. n of 0 or less, or a result that would not fit an int length, gives the
/// empty string.
DXString Repeat(const DXString& s, int n);
/// Decimal digits, with a minus sign for negative values.
DXString IntToString(std::int32_t v);
/// Decimal digits.
DXString UnsignedToString(std::uint32_t v);
/// Fixed notation with six decimals (`"%f"`): 1.5 gives "1.500000".
DXString FloatToString(float x);
/// "0x" and upper-case hexadecimal digits of the 32 bits, no leading zeros: 255 gives "0xFF".
DXString HexString(std::int32_t v);
/// The base-2 digits of v read as unsigned, from its highest 1 bit down: 5 gives "101", a
/// negative value 32 digits, 0 gives "0".
DXString BinaryString(std::int32_t v);
/// A one-character string; NUL gives the empty string.
DXString CharString(char c);
/// Where pattern occurs in s, searching from index start: the result is the distance of the match
/// from start (the index itself for start 0); -1 when it does not occur, for a negative start or
/// a pattern longer than s. Equal texts give 0.
int Find(const DXString& s, const DXString& pattern, int start);
/// Decimal parse of the start of s: white space skipped, optional sign, digits to the first
/// non-digit; no digits gives 0. Values beyond the int range saturate at INT_MIN / INT_MAX.
int StringToInt(const DXString& s);
/// The second entry point of StringToInt.
int StringToInteger(const DXString& s);

/// @}

}  // namespace vemtrax
