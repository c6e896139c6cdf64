/*
 * Tests the engine string type and the free string functions built on it. A DXString owns a
 * NUL-terminated buffer whose capacity counts the terminator. Writes by index are bounds-checked,
 * copies are sized to the text, and a destroyed or moved-from string reads as empty and can still
 * be used. The free functions take C texts or DXStrings and return new DXStrings. They clamp
 * counts, widths and offsets instead of failing, and some cut their result at fixed lengths: 255
 * for Concat, and 100 for Trim and the padding pair.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/dxstring.h"

namespace vemtrax {
namespace {

// Copies the text up to its first NUL into a std::string, so EXPECT_EQ can compare and print it.
std::string Str(const DXString& s) {
    return std::string(s.CStr());
}

// Capacity includes the terminator: 1 for the empty string, 6 for "hello" and 4 for a fill of 3.
TEST(DXString, ConstructionForms) {
    DXString empty;
    EXPECT_STREQ(empty.CStr(), "");
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.Capacity(), 1);

    DXString text("hello");
    EXPECT_STREQ(text.CStr(), "hello");
    EXPECT_EQ(text.Capacity(), 6);

    DXString fill(3, 'x');
    EXPECT_STREQ(fill.CStr(), "xxx");
    EXPECT_EQ(fill.Capacity(), 4);

    // A null C text is taken as the empty text rather than read.
    DXString null_text(static_cast<const char*>(nullptr));
    EXPECT_STREQ(null_text.CStr(), "");
}

// Calls that take the engine string take C++ strings as they are, up to a NUL inside them.
TEST(DXString, TakesStdStringAndStringView) {
    // The lambda takes a DXString, so passing a std::string or a string_view uses the implicit
    // conversion. A 5-byte view with a NUL at index 2 keeps only "ab".
    const auto length = [](const DXString& s) { return s.Length(); };
    const std::string name = "ship.x";
    EXPECT_EQ(length(name), 6);
    EXPECT_EQ(length(std::string_view("ship.x").substr(0, 4)), 4);
    EXPECT_STREQ(DXString(std::string_view("ab\0cd", 5)).CStr(), "ab");
    EXPECT_STREQ(DXString(std::string("")).CStr(), "");
    EXPECT_STREQ(DXString(std::string_view()).CStr(), "");
    EXPECT_EQ(DXString(name).Capacity(), 7);
    EXPECT_EQ(DXString("xyz").View(), "xyz");
    EXPECT_TRUE(DXString(name).Equals("ship.x"));
}

// A fill count of zero or below still gets a 2-byte buffer: one character and the terminator.
TEST(DXString, FillFormWithZeroStillHasRoomForOneCharacter) {
    for (int n : {0, -5}) {
        DXString s(n, '\0');
        EXPECT_EQ(s.Length(), 0);
        EXPECT_EQ(s.Capacity(), 2);
        s.SetCharAt(0, 'q');
        s.SetCharAt(1, '\0');
        EXPECT_STREQ(s.CStr(), "q");
    }
}

TEST(DXString, FillBufferSupportsInPlaceEditing) {
    // The name entry pattern: a 16-character NUL fill, written character by character.
    DXString name(16, '\0');
    const char* typed = "PLAYERONE";
    int n = static_cast<int>(std::strlen(typed));
    // Each character is followed by a NUL at the next index, so the text stays terminated after
    // every step. The last NUL lands at index 9, inside the 17-byte buffer.
    for (int i = 0; i < n; ++i) {
        name.SetCharAt(i, typed[i]);
        name.SetCharAt(i + 1, '\0');
    }
    EXPECT_STREQ(name.CStr(), "PLAYERONE");
    name.SetCharAt(4, '\0');
    EXPECT_STREQ(name.CStr(), "PLAY");
    EXPECT_EQ(name.Capacity(), 17);
}

TEST(DXString, IndexesOutsideTheBufferAreRefused) {
    DXString s("ab");  // buffer of 3 bytes
    s.SetCharAt(-1, 'x');
    s.SetCharAt(3, 'x');
    s.SetCharAt(1000, 'x');
    // The last byte stays the terminator.
    s.SetCharAt(2, 'x');
    EXPECT_STREQ(s.CStr(), "ab");
    EXPECT_EQ(s.Length(), 2);

    // The const CharAt returns NUL for any index outside the text's buffer. The non-const CharAt
    // gives something assignable for any index, but only writes below the terminator change the
    // text.
    const DXString& cs = s;
    EXPECT_EQ(cs.CharAt(-1), '\0');
    EXPECT_EQ(cs.CharAt(3), '\0');
    EXPECT_EQ(cs.CharAt(1), 'b');
    EXPECT_EQ(cs.CharAt(2), '\0');

    s.CharAt(0) = 'z';
    s.CharAt(2) = 'y';   // the terminator: the write is dropped
    s.CharAt(99) = 'y';  // outside: dropped
    EXPECT_STREQ(s.CStr(), "zb");
    EXPECT_EQ(s.CharAt(99), '\0');
}

// The source has capacity 11 but holds one character, so the copy gets capacity 2.
TEST(DXString, CopiesAreDeepAndExactSize) {
    DXString big(10, '\0');
    big.SetCharAt(0, 'a');
    DXString copy(big);
    EXPECT_EQ(copy.Capacity(), 2);  // the source's spare room is not copied
    copy.SetCharAt(0, 'b');
    EXPECT_STREQ(big.CStr(), "a");
    EXPECT_STREQ(copy.CStr(), "b");

    DXString assigned;
    assigned = big;
    big.SetCharAt(0, 'c');
    EXPECT_STREQ(assigned.CStr(), "a");
}

TEST(DXString, AssignToItselfKeepsText) {
    DXString s("keep me");
    s.Assign(s);
    EXPECT_STREQ(s.CStr(), "keep me");
    DXString& alias = s;
    s = alias;
    EXPECT_STREQ(s.CStr(), "keep me");
}

// Append grows the buffer to the exact new size, so six characters give capacity 7. Appending the
// string to itself doubles the text, and a null C text appends nothing.
TEST(DXString, AppendHasNoLimitAndAcceptsItself) {
    DXString s("ab");
    s.Append("cd");
    s.Append(DXString("ef"));
    EXPECT_STREQ(s.CStr(), "abcdef");
    EXPECT_EQ(s.Capacity(), 7);
    s.Append(s);
    EXPECT_STREQ(s.CStr(), "abcdefabcdef");
    DXString longer;
    for (int i = 0; i < 100; ++i) longer.Append("0123456789");
    EXPECT_EQ(longer.Length(), 1000);
    s.Append(static_cast<const char*>(nullptr));
    EXPECT_STREQ(s.CStr(), "abcdefabcdef");
}

// After Destroy, reads give the empty text and Append allocates a new buffer.
TEST(DXString, DestroyTwiceIsHarmlessAndReadsEmpty) {
    DXString s("x");
    s.Destroy();
    s.Destroy();
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_EQ(s.Length(), 0);
    s.SetCharAt(0, 'x');  // no buffer: dropped
    s.Append("again");
    EXPECT_STREQ(s.CStr(), "again");
}

TEST(DXString, MovedFromStringIsEmptyAndUsable) {
    DXString a("moved");
    DXString b(std::move(a));
    EXPECT_STREQ(b.CStr(), "moved");
    EXPECT_STREQ(a.CStr(), "");  // NOLINT: use after move is defined for DXString
    a = DXString("back");
    EXPECT_STREQ(a.CStr(), "back");
}

TEST(DXString, EqualityIsByteExactAndCaseSensitive) {
    DXString s("Abc");
    EXPECT_TRUE(s.Equals("Abc"));
    EXPECT_TRUE(s.Equals(DXString("Abc")));
    EXPECT_FALSE(s.Equals("abc"));
    EXPECT_FALSE(s.Equals("Ab"));
    EXPECT_FALSE(s.Equals("Abcd"));
    EXPECT_TRUE(s.Differs("abc"));
    EXPECT_FALSE(s.Differs("Abc"));
    EXPECT_TRUE(DXString().Equals(static_cast<const char*>(nullptr)));
}

// The first byte is taken as a signed char: 0xE9 is 233, and 233 - 256 = -23. 0xFF gives -1, and
// an empty string gives 0.
TEST(DXString, FirstCharCodeIsSigned) {
    EXPECT_EQ(DXString("A").FirstCharCode(), 65);
    EXPECT_EQ(DXString().FirstCharCode(), 0);
    EXPECT_EQ(DXString("\xE9").FirstCharCode(), -23);
    EXPECT_EQ(DXString("\xFF").FirstCharCode(), -1);
}

// 200 a's plus 100 b's is cut to 255, which keeps the first 55 b's. 255 x's plus one more
// character stays at 255.
TEST(DXString, ConcatIsCutAt255Characters) {
    EXPECT_EQ(Str(Concat("ab", "cd")), "abcd");
    EXPECT_EQ(Str(Concat("", "")), "");
    std::string a(200, 'a');
    std::string b(100, 'b');
    DXString r = Concat(a.c_str(), b.c_str());
    EXPECT_EQ(r.Length(), 255);
    EXPECT_EQ(Str(r), a + std::string(55, 'b'));
    EXPECT_EQ(Concat(std::string(255, 'x').c_str(), "y").Length(), 255);
}

struct SubstringCase {
    const char* s;
    int a;
    int b;
    const char* expected;
};

// A count above the length returns the whole text. A count of zero or below returns the empty
// text.
TEST(DXString, LeftRightClamp) {
    const SubstringCase left[] = {{"abc", 5, 0, "abc"},
                                  {"abc", -1, 0, ""},
                                  {"abc", 2, 0, "ab"},
                                  {"abc", 0, 0, ""},
                                  {"", 3, 0, ""}};
    for (const auto& c : left) EXPECT_EQ(Str(Left(c.s, c.a)), c.expected) << c.s << " " << c.a;
    const SubstringCase right[] = {{"abc", 2, 0, "bc"},
                                   {"abc", 5, 0, "abc"},
                                   {"abc", -1, 0, ""},
                                   {"abc", 0, 0, ""},
                                   {"", 1, 0, ""}};
    for (const auto& c : right) EXPECT_EQ(Str(Right(c.s, c.a)), c.expected) << c.s << " " << c.a;
}

// Mid takes a start index from 0 and a count. A start at or past the length, a negative start, or
// a count of zero or below gives the empty text. A count past the end stops at the end, so even
// INT_MAX from 1 gives "bc".
TEST(DXString, MidCases) {
    const SubstringCase cases[] = {
        {"abcdef", 2, 3, "cde"},  {"abcdef", 4, 10, "ef"}, {"abc", 3, 2, ""},
        {"abc", 4, 1, ""},        {"abc", 0, 0, ""},       {"abc", 1, -2, ""},
        {"abc", 0, 3, "abc"},     {"abc", -1, 2, ""},      {"abc", INT_MIN, INT_MAX, ""},
        {"abc", 1, INT_MAX, "bc"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Str(Mid(c.s, c.a, c.b)), c.expected) << c.s << " " << c.a << " " << c.b;
    }
}

// The result is counted from the start index, not from the beginning: in "abcabc" from 1, "a" is
// found at index 3, so the answer is 2. An empty pattern matches at once for starts 0 to 3 on
// "abc", but start 4 gives -1. A negative start gives -1.
TEST(DXString, FindGivesDistanceFromStart) {
    struct Case {
        const char* s;
        const char* pattern;
        int start;
        int expected;
    };
    const Case cases[] = {
        {"hello", "l", 0, 2},    {"hello", "hello", 0, 0}, {"hello", "hi!!!!", 0, -1},
        {"hi", "hello", 0, -1},  {"abcabc", "c", 3, 2},    {"abcabc", "a", 1, 2},
        {"abcabc", "abc", 1, 2}, {"abc", "", 0, 0},        {"abc", "", 2, 0},
        {"abc", "", 3, 0},       {"abc", "", 4, -1},       {"abc", "c", 3, -1},
        {"abc", "c", 100, -1},   {"abc", "a", -1, -1},     {"abc", "abc", 5, 0},
        {"", "", 0, 0},          {"aab", "ab", 0, 1},      {"abcabc", "x", 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Find(c.s, c.pattern, c.start), c.expected)
            << c.s << " / " << c.pattern << " from " << c.start;
    }
}

// Matches are taken left to right without overlap, so "aaa" with "aa" gives "ba". The last a
// cannot start a second match.
TEST(DXString, ReplaceAllCases) {
    struct Case {
        const char* s;
        const char* search;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"aaa", "aa", "b", "ba"},
        {"abc", "x", "y", ""},  // nothing found: the empty string, not the input
        {"abc", "abc", "", ""},
        {"abc", "abc", "xyz", "xyz"},
        {"-a-", "-", "--", "--a--"},  // replaced text is not searched again
        {"xaxbx", "x", "", "ab"},
        {"path/to/file", "/", "\\", "path\\to\\file"},
        {"abc", "", "z", ""},  // empty search text matches nothing
        {"", "", "z", ""},
        {"", "a", "z", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(ReplaceAll(c.s, c.search, c.replacement)), c.expected)
            << c.s << " / " << c.search << " -> " << c.replacement;
    }
}

// Both functions change the string passed in as well as returning the converted text.
TEST(DXString, CaseConversionChangesSourceAndResult) {
    DXString s("Ab1");
    DXString up = ToUpper(s);
    EXPECT_STREQ(s.CStr(), "AB1");
    EXPECT_STREQ(up.CStr(), "AB1");
    DXString down = ToLower(s);
    EXPECT_STREQ(s.CStr(), "ab1");
    EXPECT_STREQ(down.CStr(), "ab1");
    // Plain ASCII only: bytes above 127 and punctuation stay.
    DXString mixed("\xE9z[`{@Z");
    EXPECT_STREQ(ToUpper(mixed).CStr(), "\xE9Z[`{@Z");
    EXPECT_STREQ(ToLower(mixed).CStr(), "\xE9z[`{@z");
    // The result is a separate buffer.
    up.SetCharAt(0, 'q');
    EXPECT_STREQ(s.CStr(), "ab1");
}

// Only the space character is removed, so a tab at either end stops the trim.
TEST(DXString, TrimOnlySpaces) {
    const std::pair<const char*, const char*> cases[] = {
        {"  a b  ", "a b"},   {"   ", ""},     {"", ""},        {"x", "x"},
        {"\ta \t", "\ta \t"}, {" \tx", "\tx"}, {"abc ", "abc"}, {" abc", "abc"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Str(Trim(in)), out) << "[" << in << "]";
}

// After the two spaces at each end are removed, the 120-character body is cut to its first 100.
TEST(DXString, TrimBeyond100CutsToFirst100) {
    std::string body = std::string(60, 'a') + std::string(60, 'b');
    DXString r = Trim(("  " + body + "  ").c_str());
    EXPECT_EQ(r.Length(), 100);
    EXPECT_EQ(Str(r), body.substr(0, 100));
}

// PadRight keeps the first width characters or adds spaces on the right. PadLeft keeps the last
// width characters or adds spaces on the left, so "abcdef" to 3 gives "abc" and "def".
TEST(DXString, PaddingCases) {
    struct Case {
        const char* s;
        int width;
        const char* right;
        const char* left;
    };
    const Case cases[] = {
        {"ab", 4, "ab  ", "  ab"}, {"abcdef", 3, "abc", "def"}, {"ab", 0, "", ""},
        {"ab", -3, "", ""},        {"", 2, "  ", "  "},         {"abc", 3, "abc", "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(PadRight(c.s, c.width)), c.right) << c.s << " " << c.width;
        EXPECT_EQ(Str(PadLeft(c.s, c.width)), c.left) << c.s << " " << c.width;
    }
}

// A 150-character text at width 100 keeps its first 100 characters on the right pad, and its last
// 100, from index 50, on the left pad.
TEST(DXString, PaddingWidthAbove100IsTakenAs100) {
    std::string s = std::string(70, 'a') + std::string(80, 'b');
    EXPECT_EQ(Str(PadRight("x", 150)), "x" + std::string(99, ' '));
    EXPECT_EQ(Str(PadLeft("x", 150)), std::string(99, ' ') + "x");
    EXPECT_EQ(Str(PadRight(s.c_str(), 150)), s.substr(0, 100));
    EXPECT_EQ(Str(PadLeft(s.c_str(), 150)), s.substr(50));
    EXPECT_EQ(PadLeft("y", INT_MAX).Length(), 100);
}

TEST(DXString, RepeatCases) {
    EXPECT_EQ(Str(Repeat("ab", 3)), "ababab");
    EXPECT_EQ(Str(Repeat("ab", 0)), "");
    EXPECT_EQ(Str(Repeat("ab", -2)), "");
    EXPECT_EQ(Str(Repeat("", 5)), "");
    EXPECT_EQ(Str(Repeat("x", 1)), "x");
    EXPECT_EQ(Repeat("abc", 1000).Length(), 3000);
    // A length that would not fit an int is refused rather than overflowing.
    EXPECT_EQ(Str(Repeat("abc", INT_MAX)), "");
}

// Hex is upper case with a 0x prefix and no padding. Hex and binary show negatives as their 32-bit
// two's-complement pattern. Floats get six decimals, and the NUL character gives the empty text.
TEST(DXString, NumberConversions) {
    const std::pair<DXString, const char*> cases[] = {
        {IntToString(-7), "-7"},
        {IntToString(0), "0"},
        {IntToString(INT_MIN), "-2147483648"},
        {IntToString(INT_MAX), "2147483647"},
        {UnsignedToString(4294967295u), "4294967295"},
        {UnsignedToString(0), "0"},
        {FloatToString(1.5f), "1.500000"},
        {FloatToString(0.25f), "0.250000"},
        {FloatToString(-2.0f), "-2.000000"},
        {HexString(0), "0x0"},
        {HexString(255), "0xFF"},
        {HexString(-1), "0xFFFFFFFF"},
        {HexString(0x1234abc), "0x1234ABC"},
        {BinaryString(0), "0"},
        {BinaryString(1), "1"},
        {BinaryString(5), "101"},
        {BinaryString(-1), "11111111111111111111111111111111"},
        {BinaryString(INT_MIN), "10000000000000000000000000000000"},
        {CharString('A'), "A"},
        {CharString('\0'), ""},
    };
    for (const auto& [got, expected] : cases) EXPECT_STREQ(got.CStr(), expected);
    // 3.0e38 has 39 digits before the point; with the point and 6 decimals that makes 46
    // characters.
    EXPECT_EQ(FloatToString(3.0e38f).Length(), 46);  // long fixed forms are not cut
}

// Both entry points skip leading whitespace, accept one sign and read digits up to the first
// non-digit. Text without leading digits gives 0, so "0x10" stops at the x. Values outside the int
// range clamp to INT_MAX or INT_MIN.
TEST(DXString, StringToIntBothEntryPoints) {
    const std::pair<const char*, int> cases[] = {
        {"42", 42},
        {"  -17xyz", -17},
        {"+8", 8},
        {"abc", 0},
        {"", 0},
        {"\t\n 5", 5},
        {"12 34", 12},
        {"0x10", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"-2147483648", INT_MIN},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(StringToInt(text), value) << text;
        EXPECT_EQ(StringToInteger(text), value) << text;
    }
}

}  // namespace
}  // namespace vemtrax
