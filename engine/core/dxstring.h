// DXString: the engine's owned, NUL-terminated 8-bit string, and its free operations.
#pragma once

#include <cstdint>

namespace vemtrax {

class DXString {
public:
    DXString();                    // empty: a one-byte buffer holding NUL
    DXString(const char* text);    // NOLINT: implicit, as every engine call takes C text too
    DXString(const DXString& other);
    DXString(DXString&& other) noexcept;
    DXString(int n, char c);       // fill form: n (at least 1) copies of c, then NUL
    ~DXString();

    DXString& operator=(const DXString& other);  // same as Assign
    DXString& operator=(DXString&& other) noexcept;

    const char* CStr() const;
    int Length() const;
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

    // Destroys the buffer early; destroying twice is harmless.
    void Destroy();

private:
    char* data_;
};

DXString Concat(const DXString& a, const DXString& b);
DXString Left(const DXString& s, int n);
DXString Right(const DXString& s, int n);
DXString Mid(const DXString& s, int start, int count);
DXString ReplaceAll(const DXString& s, const DXString& search, const DXString& replacement);
DXString ToUpper(DXString& s);
DXString ToLower(DXString& s);
DXString Trim(const DXString& s);
DXString PadRight(const DXString& s, int width);
DXString PadLeft(const DXString& s, int width);
DXString Repeat(const DXString& s, int n);
DXString IntToString(std::int32_t v);
DXString UnsignedToString(std::uint32_t v);
DXString FloatToString(float x);
DXString HexString(std::int32_t v);
DXString BinaryString(std::int32_t v);
DXString CharString(char c);
int Find(const DXString& s, const DXString& pattern, int start);
int StringToInt(const DXString& s);
int StringToInteger(const DXString& s);  // the second entry point of StringToInt

}  // namespace vemtrax
