/*
 * Implements DXString, a heap buffer of bytes that always ends in NUL. Its length is counted with
 * strlen on each call, and its buffer size is kept in capacity_. The free functions here build new
 * strings from one. Most of them work out a byte range on the source's CStr and pass it to
 * MakeDXString, which copies exactly that many bytes into a buffer made by the fill constructor,
 * whose terminator is already in place. Moves hand the buffer over and leave the source with a
 * null buffer, which CStr reads as empty text. Every path here that replaces a buffer calls
 * Destroy first.
 */
#include "engine/core/dxstring.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vemtrax {

// The friend declaration inside the class does not make this function visible to ordinary lookup,
// so it is declared here for the free functions below that call it.
DXString MakeDXString(const char* text, int length);

namespace {

constexpr int kConcatBuffer = 256;
constexpr int kLayoutLimit = 100;

// Length of C text as an int; texts that do not fit are cut at INT_MAX - 1 bytes.
int TextLength(const char* text) {
    if (text == nullptr) return 0;
    std::size_t n = std::strlen(text);
    // The cap keeps n + 1, the buffer size the constructors allocate, within int.
    return n >= static_cast<std::size_t>(INT_MAX) ? INT_MAX - 1 : static_cast<int>(n);
}

// Receives writes through CharAt at indexes outside the buffer.
char& Sink() {
    // thread_local keeps threads from writing into one shared byte.
    thread_local char sink = 0;
    // Reset to 0 on every call, so a value written through an earlier reference never comes back
    // in a later read.
    sink = 0;
    return sink;
}

}  // namespace

DXString MakeDXString(const char* text, int length) {
    // The fill constructor already writes the NUL at index length, so only the text bytes are
    // copied. The text needs length readable bytes but no terminator of its own.
    if (length <= 0) return DXString();
    DXString result(length, '\0');
    std::memcpy(result.data_, text, static_cast<std::size_t>(length));
    return result;
}

DXString::DXString() : data_(new char[1]), capacity_(1) {
    data_[0] = '\0';
}

DXString::DXString(const char* text) : data_(nullptr), capacity_(0) {
    int n = TextLength(text);
    // The buffer holds n + 1 bytes, the text and its NUL. A null text gives n = 0 and a one-byte
    // buffer holding only NUL.
    data_ = new char[static_cast<std::size_t>(n) + 1];
    capacity_ = n + 1;
    if (n > 0) std::memcpy(data_, text, static_cast<std::size_t>(n));
    data_[n] = '\0';
}

DXString::DXString(std::string_view text) : DXString() {
    // find returns npos when there is no NUL, and min turns that into the full size. For "ab\0c"
    // the end is 2 and the text is "ab".
    const std::size_t end = std::min(text.find('\0'), text.size());
    const int n = end >= static_cast<std::size_t>(INT_MAX) ? INT_MAX - 1 : static_cast<int>(end);
    *this = MakeDXString(text.data(), n);
}

DXString::DXString(const std::string& text) : DXString(std::string_view(text)) {}

// The copy goes through CStr, so its buffer is sized to Length() + 1, not to the other's capacity.
// A moved-from other gives the empty text.
DXString::DXString(const DXString& other) : DXString(other.CStr()) {}

DXString::DXString(DXString&& other) noexcept : data_(other.data_), capacity_(other.capacity_) {
    // Null rather than a fresh empty buffer: CStr reads null as "", Length gives 0 and Destroy
    // deletes nothing.
    other.data_ = nullptr;
    other.capacity_ = 0;
}

DXString::DXString(int n, char c) : data_(nullptr), capacity_(0) {
    // Raised so there is always a byte before the terminator, so DXString(0, 'x') holds "x".
    // INT_MAX is lowered so that n + 1 fits an int.
    if (n < 1) n = 1;
    if (n == INT_MAX) n = INT_MAX - 1;
    data_ = new char[static_cast<std::size_t>(n) + 1];
    capacity_ = n + 1;
    std::memset(data_, static_cast<unsigned char>(c), static_cast<std::size_t>(n));
    data_[n] = '\0';
}

DXString::~DXString() {
    Destroy();
}

DXString& DXString::operator=(const DXString& other) {
    Assign(other);
    return *this;
}

DXString& DXString::operator=(DXString&& other) noexcept {
    // Without this check, Destroy would free the very buffer that is about to be taken.
    if (this != &other) {
        Destroy();
        data_ = other.data_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.capacity_ = 0;
    }
    return *this;
}

const char* DXString::CStr() const {
    return data_ != nullptr ? data_ : "";
}

int DXString::Length() const {
    return TextLength(data_);
}

char& DXString::CharAt(int index) {
    // The last byte is the terminator; handing out a writable reference to it could unterminate.
    if (data_ == nullptr || index < 0 || index >= capacity_ - 1) return Sink();
    return data_[index];
}

char DXString::CharAt(int index) const {
    // Reading may reach the terminator, since a read cannot unterminate the text.
    if (data_ == nullptr || index < 0 || index >= capacity_) return '\0';
    return data_[index];
}

void DXString::SetCharAt(int index, char c) {
    if (data_ == nullptr || index < 0 || index >= capacity_) return;
    // Keeps the buffer ending in NUL whatever is written.
    if (index == capacity_ - 1 && c != '\0') return;
    data_[index] = c;
}

void DXString::Assign(const DXString& source) {
    // Copy first, so that assigning a string to itself keeps its text.
    DXString copy(source.CStr());
    Destroy();
    data_ = copy.data_;
    capacity_ = copy.capacity_;
    // Zeroed so that the copy's destructor deletes nothing and the buffer now owned here survives.
    copy.data_ = nullptr;
    copy.capacity_ = 0;
}

void DXString::Append(const DXString& text) {
    Append(text.CStr());
}

void DXString::Append(const char* text) {
    int a = Length();
    int b = TextLength(text);
    // Cut so that a + b + 1, the new buffer size, cannot pass INT_MAX. "ab" plus "cde" gives a =
    // 2, b = 3 and a 6-byte buffer.
    if (b > INT_MAX - 1 - a) b = INT_MAX - 1 - a;
    char* buffer = new char[static_cast<std::size_t>(a) + static_cast<std::size_t>(b) + 1];
    if (a > 0) std::memcpy(buffer, data_, static_cast<std::size_t>(a));
    if (b > 0) std::memcpy(buffer + a, text, static_cast<std::size_t>(b));
    buffer[a + b] = '\0';
    Destroy();
    data_ = buffer;
    capacity_ = a + b + 1;
}

bool DXString::Equals(const DXString& other) const {
    return Equals(other.CStr());
}

bool DXString::Equals(const char* other) const {
    return std::strcmp(CStr(), other != nullptr ? other : "") == 0;
}

bool DXString::Differs(const char* other) const {
    return !Equals(other);
}

int DXString::FirstCharCode() const {
    // Byte 200 gives -56.
    return static_cast<int>(static_cast<signed char>(CStr()[0]));
}

void DXString::Destroy() {
    delete[] data_;
    data_ = nullptr;
    capacity_ = 0;
}

DXString Concat(const DXString& a, const DXString& b) {
    char buffer[kConcatBuffer];
    // snprintf writes at most sizeof buffer - 1 characters and always terminates, so a longer join
    // is cut rather than overrun.
    std::snprintf(buffer, sizeof buffer, "%s%s", a.CStr(), b.CStr());
    return DXString(buffer);
}

DXString Left(const DXString& s, int n) {
    int len = s.Length();
    if (n < 0) n = 0;
    if (n > len) n = len;
    return MakeDXString(s.CStr(), n);
}

DXString Right(const DXString& s, int n) {
    int len = s.Length();
    if (n < 0) n = 0;
    if (n > len) n = len;
    // Right("hello", 2) starts at len - n = 3 and copies "lo".
    return MakeDXString(s.CStr() + (len - n), n);
}

DXString Mid(const DXString& s, int start, int count) {
    int len = s.Length();
    if (start < 0 || start > len || count <= 0) return DXString();
    int n = len - start;
    // Mid("hello", 1, 10) gives n = 4 and "ello".
    if (count < n) n = count;
    return MakeDXString(s.CStr() + start, n);
}

int Find(const DXString& s, const DXString& pattern, int start) {
    // Equal texts return 0 before any other test, whatever start is.
    if (s.Equals(pattern)) return 0;
    int len = s.Length();
    int plen = pattern.Length();
    if (plen > len) return -1;
    if (start < 0) return -1;
    const char* text = s.CStr();
    const char* pat = pattern.CStr();
    for (int i = start; i <= len - plen; ++i) {
        // Find("abcabc", "c", 3) matches at i = 5 and returns 2.
        if (std::memcmp(text + i, pat, static_cast<std::size_t>(plen)) == 0) return i - start;
    }
    return -1;
}

DXString ReplaceAll(const DXString& s, const DXString& search, const DXString& replacement) {
    int slen = search.Length();
    // An empty search would be found at every step without consuming anything.
    if (slen == 0) return DXString();
    // With start 0, Find's result is an index into s.
    int at = Find(s, search, 0);
    if (at < 0) return DXString();

    DXString result = Left(s, at);
    result.Append(replacement);
    const char* rest = s.CStr() + at + slen;
    // When s ends with search, rest lands on the terminator and the loop stops with nothing left
    // to append.
    while (*rest != '\0') {
        // strstr scans from just past each match, so matches never overlap. "a-b-c" with "-" and
        // "+" gives "a+b+c".
        const char* hit = std::strstr(rest, search.CStr());
        if (hit == nullptr) {
            result.Append(rest);
            break;
        }
        result.Append(MakeDXString(rest, static_cast<int>(hit - rest)));
        result.Append(replacement);
        rest = hit + slen;
    }
    return result;
}

namespace {

// Moves the bytes first..last of s, in its own buffer, to the range starting at `to`; returns a
// copy of the result.
DXString MapLetters(DXString& s, char first, char last, char to) {
    for (int i = 0, n = s.Length(); i < n; ++i) {
        char c = s.CharAt(i);
        // The subtraction shifts within the range: 'm' - 'a' + 'A' gives 'M'.
        if (c >= first && c <= last) s.SetCharAt(i, static_cast<char>(c - first + to));
    }
    // A fresh copy, so s and the result share no buffer.
    return DXString(s.CStr());
}

}  // namespace

DXString ToUpper(DXString& s) {
    return MapLetters(s, 'a', 'z', 'A');
}

DXString ToLower(DXString& s) {
    return MapLetters(s, 'A', 'Z', 'a');
}

DXString Trim(const DXString& s) {
    const char* text = s.CStr();
    int begin = 0;
    int end = s.Length();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    // "  ab " ends with begin = 2 and end = 4, giving "ab".
    int n = end - begin;
    if (n > kLayoutLimit) n = kLayoutLimit;
    return MakeDXString(text + begin, n);
}

DXString PadRight(const DXString& s, int width) {
    if (width <= 0) return DXString();
    if (width > kLayoutLimit) width = kLayoutLimit;
    // A buffer of width spaces whose first n bytes are then overwritten, so PadRight("abc", 5) is
    // "abc  ".
    DXString result(width, ' ');
    int len = s.Length();
    int n = len < width ? len : width;
    for (int i = 0; i < n; ++i) result.SetCharAt(i, s.CStr()[i]);
    return result;
}

DXString PadLeft(const DXString& s, int width) {
    if (width <= 0) return DXString();
    if (width > kLayoutLimit) width = kLayoutLimit;
    DXString result(width, ' ');
    int len = s.Length();
    int n = len < width ? len : width;
    const char* tail = s.CStr() + (len - n);
    // PadLeft("abcdef", 4) writes the tail "cdef" from index 0, and PadLeft("ab", 4) gives "  ab".
    for (int i = 0; i < n; ++i) result.SetCharAt(width - n + i, tail[i]);
    return result;
}

DXString Repeat(const DXString& s, int n) {
    int len = s.Length();
    if (n <= 0 || len == 0) return DXString();
    // Multiplied in 64 bits so that len * n cannot overflow before the check. "ab" with n = 3
    // gives 6.
    std::int64_t total = static_cast<std::int64_t>(len) * n;
    if (total >= INT_MAX) return DXString();
    DXString result(static_cast<int>(total), '\0');
    // Index 0 is writable because total is at least 1. The copies fill exactly total bytes ahead
    // of the NUL the constructor wrote.
    char* out = &result.CharAt(0);
    for (int i = 0; i < n; ++i) {
        std::memcpy(out + static_cast<std::int64_t>(i) * len, s.CStr(),
                    static_cast<std::size_t>(len));
    }
    return result;
}

DXString IntToString(std::int32_t v) {
    // 16 bytes hold the longest value, "-2147483648", with its NUL.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(v));
    return DXString(buffer);
}

DXString UnsignedToString(std::uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%lu", static_cast<unsigned long>(v));
    return DXString(buffer);
}

DXString FloatToString(float x) {
    double d = static_cast<double>(x);
    // The first call only measures. The second writes n characters and the NUL into the n + 1
    // bytes the fill constructor made.
    int n = std::snprintf(nullptr, 0, "%f", d);
    if (n <= 0) return DXString();
    DXString result(n, '\0');
    std::snprintf(&result.CharAt(0), static_cast<std::size_t>(n) + 1, "%f", d);
    return result;
}

DXString HexString(std::int32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X",
                  static_cast<unsigned int>(static_cast<std::uint32_t>(v)));
    return DXString(buffer);
}

DXString BinaryString(std::int32_t v) {
    std::uint32_t u = static_cast<std::uint32_t>(v);
    if (u == 0) return DXString("0");
    // 32 digits and the NUL.
    char buffer[33];
    int top = 31;
    while (((u >> top) & 1u) == 0) --top;
    int n = 0;
    for (int bit = top; bit >= 0; --bit) buffer[n++] = ((u >> bit) & 1u) != 0 ? '1' : '0';
    buffer[n] = '\0';
    return DXString(buffer);
}

DXString CharString(char c) {
    char buffer[2] = {c, '\0'};
    // The C-text constructor stops at the first NUL, so c = NUL gives the empty string.
    return DXString(buffer);
}

int StringToInt(const DXString& s) {
    long long v = std::strtoll(s.CStr(), nullptr, 10);
    // long long holds any value beyond the int range before the clamp, so "99999999999" gives
    // INT_MAX.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

int StringToInteger(const DXString& s) {
    return StringToInt(s);
}

}  // namespace vemtrax
