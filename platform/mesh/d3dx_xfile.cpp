// The .X file reader: text, binary and MSZIP-compressed forms with 32- or 64-bit floats, read into
// a tree of data objects, then the meshes of the tree (placed by their frames) joined into one
// mesh. Every count is checked against the data actually present before anything is sized by it.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/gpu/d3dx_math.h"
#include "platform/image/d3dx_image.h"
#include "platform/limits.h"
#include "platform/mesh/d3dx_mesh.h"

namespace vemtrax {

namespace {

// Each thread keeps its own message of the last load's failure and of what that load mended. Loads
// on different threads therefore never overwrite each other's text, and the pointers that
// XFileRefusal and XFileNotice return stay valid only until the next load on the same thread
// changes them.
thread_local std::string g_refusal;
thread_local std::string g_notice;

// A failure while reading: the message is the refusal.
struct XError {
    // Load's catch copies this into g_refusal and returns D3DXERR_INVALIDDATA.
    std::string message;
};

// Every check in the reader fails through here. The throw unwinds straight to Load's catch, and
// the partly built tree, vectors and mesh are destroyed on the way out.
[[noreturn]] void Fail(std::string message) {
    throw XError{std::move(message)};
}

// ---------------------------------------------------------------------------------------------
// Tokens

enum class Tok { End, Name, String, Number, OBrace, CBrace, Template };

// The text of Name and String tokens is a view into the lexer's input, not a copy. The input,
// including the expanded text of a compressed file, must therefore outlive every token. number is
// set only for Number tokens.
struct Token {
    Tok kind = Tok::End;
    double number = 0;
    std::string_view text;
};

// Tokens come from Read, except that tokens handed back with PushBack are returned first, the last
// one pushed coming out first. The parser uses this to look two tokens ahead and then give them
// back.
class Lexer {
  public:
    virtual ~Lexer() = default;
    Token Next() {
        if (!pushed_.empty()) {
            Token t = pushed_.back();
            pushed_.pop_back();
            return t;
        }
        return Read();
    }
    void PushBack(const Token& t) { pushed_.push_back(t); }

  protected:
    virtual Token Read() = 0;

  private:
    std::vector<Token> pushed_;
};

// Every number must fit a float, so that the meshes hold finite values only.
double Finite(double v) {
    // The magnitude test also refuses doubles that are finite but too large for a float, such as
    // 1e39, which would turn into infinity when later cast to float.
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) Fail("a number is out of range");
    return v;
}

// The whole text as a decimal number (digits, one sign, point, exponent), as from_chars reads it.
bool ParseWholeNumber(std::string_view text, double* value) {
#ifdef __EMSCRIPTEN__
    // The browser build's C++ library has no from_chars for double: strtod on the same
    // characters, after refusing what strtod reads and from_chars doesn't (hex, inf, nan, blanks).
    if (text.empty() || text.size() > 64 ||
        text.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
        return false;
    // strtod needs a NUL-terminated string and a view need not end in one, so the characters are
    // copied first.
    const std::string copy(text);
    char* end = nullptr;
    *value = std::strtod(copy.c_str(), &end);
    // All the text must be consumed: "1.5e" reads as 1.5 but leaves the 'e', so it is refused.
    return end == copy.c_str() + copy.size();
#else
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // from_chars must both succeed and use every character. "12abc" reads 12 and stops early, so
    // it is refused, and the text lexer then treats the word as a name.
    return ec == std::errc() && ptr == text.data() + text.size();
#endif
}

// Every name and string passes through here, in text and binary files alike, so no token's text is
// longer than kMaxXFileString characters.
std::string_view Checked(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(kMaxXFileString))
        Fail("a name or string is longer than " + std::to_string(kMaxXFileString) + " characters");
    return text;
}

class TextLexer final : public Lexer {
  public:
    explicit TextLexer(std::string_view s) : s_(s) {}

  protected:
    // Commas and semicolons are skipped like blanks, so "1;2,3;" gives three Number tokens.
    // Comments starting with '#' or '//' run to the end of the line, and a GUID is skipped whole.
    Token Read() override {
        for (;;) {
            while (pos_ < s_.size() && (IsSpace(s_[pos_]) || s_[pos_] == ',' || s_[pos_] == ';'))
                ++pos_;
            if (pos_ >= s_.size()) return {};
            const char c = s_[pos_];
            if (c == '#' || (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/')) {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
                continue;
            }
            // The comma operator moves past the brace before the token is returned.
            if (c == '{') return ++pos_, Token{Tok::OBrace, 0, {}};
            if (c == '}') return ++pos_, Token{Tok::CBrace, 0, {}};
            if (c == '<') {  // a GUID: nothing of the data
                const std::size_t end = s_.find('>', pos_);
                if (end == std::string_view::npos) Fail("a GUID is not closed");
                pos_ = end + 1;
                continue;
            }
            if (c == '"') {
                // Strings have no escapes: a string ends at the next double quote, and its text
                // excludes both quotes.
                const std::size_t end = s_.find('"', pos_ + 1);
                if (end == std::string_view::npos) Fail("a string is not closed");
                Token t{Tok::String, 0, Checked(s_.substr(pos_ + 1, end - pos_ - 1))};
                pos_ = end + 1;
                return t;
            }
            std::size_t end = pos_;
            // A word runs up to the next blank or the next one of {}<>",; so "Mesh{" gives a Name
            // "Mesh" followed by an open brace.
            while (end < s_.size() && !IsSpace(s_[end]) &&
                   std::strchr("{}<>\",;", s_[end]) == nullptr)
                ++end;
            if (end == pos_) Fail(std::string("unexpected '") + c + "'");  // a lone '>'
            const std::string_view word = s_.substr(pos_, end - pos_);
            pos_ = end;
            // Only words that start like a number are tried as numbers. A leading '+' is dropped
            // because from_chars accepts '-' but not '+', so "+2.5" gives 2.5.
            if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
                std::string_view digits = word;
                if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
                double v = 0;
                // Anything else is a name that starts like a number ("01_Box").
                if (ParseWholeNumber(digits, &v)) return {Tok::Number, Finite(v), {}};
            }
            // Only the exact lower-case word is the keyword. The parser then skips the whole
            // template declaration that follows.
            if (word == "template") return {Tok::Template, 0, {}};
            return {Tok::Name, 0, Checked(word)};
        }
    }

  private:
    // '\0' counts as a blank, so text padded with zero bytes ends cleanly instead of forming a
    // word.
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' ||
               c == '\0';
    }
    std::string_view s_;
    std::size_t pos_ = 0;
};

// Reads little-endian tokens from a view. After a token 6 or 7, the items of that list are
// returned one per Read, as Number tokens, before any further token is read.
class BinaryLexer final : public Lexer {
  public:
    BinaryLexer(std::string_view s, int floatBytes) : s_(s), floatBytes_(floatBytes) {}

  protected:
    Token Read() override {
        for (;;) {
            // listLeft_ counts the items still to return from the open list. Integer lists give
            // 4-byte unsigned values; float lists give 4- or 8-byte floats, as the header says.
            if (listLeft_ > 0) {
                --listLeft_;
                if (!listFloats_) return {Tok::Number, static_cast<double>(U32()), {}};
                if (floatBytes_ == 8) {
                    double d;
                    std::memcpy(&d, Take(8), 8);
                    return {Tok::Number, Finite(d), {}};
                }
                float f;
                std::memcpy(&f, Take(4), 4);
                return {Tok::Number, Finite(f), {}};
            }
            if (pos_ >= s_.size()) return {};
            // Every token starts with a 2-byte code.
            const unsigned token = U16();
            switch (token) {
                case 1: {  // name
                    const std::uint32_t n = U32();
                    return {Tok::Name, 0, Checked(View(n))};
                }
                case 2: {  // string, then its terminator token
                    const std::uint32_t n = U32();
                    Token t{Tok::String, 0, Checked(View(n))};
                    // The word after the string's text is read and dropped without being looked
                    // at.
                    U16();
                    return t;
                }
                case 3:
                    // A single 4-byte integer outside any list.
                    return {Tok::Number, static_cast<double>(U32()), {}};
                case 5:
                    Take(16);
                    continue;  // GUID
                case 6:
                case 7: {
                    const std::uint32_t n = U32();
                    const std::size_t item = token == 6 ? 4 : static_cast<std::size_t>(floatBytes_);
                    // The count is checked against the bytes that remain before it is trusted.
                    // With 10 bytes left and 4-byte items, any count above 2 is refused, so no
                    // list can claim more numbers than the file holds.
                    if (n > (s_.size() - pos_) / item) Fail("a list runs past the end of the file");
                    listLeft_ = n;
                    listFloats_ = token == 7;
                    continue;
                }
                case 0x0A:
                    return {Tok::OBrace, 0, {}};
                case 0x0B:
                    return {Tok::CBrace, 0, {}};
                case 0x1F:
                    return {Tok::Template, 0, {}};
                default:
                    // Punctuation and the type keywords of template declarations.
                    if ((token >= 0x0C && token <= 0x14) || (token >= 0x28 && token <= 0x34))
                        continue;
                    Fail("unknown binary token " + std::to_string(token));
            }
        }
    }

  private:
    // All binary reads go through Take, and Take refuses any read past the end. pos_ therefore
    // never passes s_.size(), and the subtraction cannot wrap.
    const char* Take(std::size_t n) {
        if (n > s_.size() - pos_) Fail("the file ends inside a token");
        const char* p = s_.data() + pos_;
        pos_ += n;
        return p;
    }
    std::string_view View(std::size_t n) { return std::string_view(Take(n), n); }
    unsigned U16() {
        const auto* p = reinterpret_cast<const unsigned char*>(Take(2));
        // Little-endian: the bytes 0x34 0x12 give 0x1234.
        return p[0] | (p[1] << 8);
    }
    std::uint32_t U32() {
        const auto* p = reinterpret_cast<const unsigned char*>(Take(4));
        // p[3] is widened before the 24-bit shift, so a top byte of 0x80 or more is not shifted
        // into the sign bit of an int.
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    std::string_view s_;
    std::size_t pos_ = 0;
    int floatBytes_;
    std::uint32_t listLeft_ = 0;
    bool listFloats_ = false;
};

// MSZIP: after the header a DWORD (the whole file's size when expanded), then blocks of a WORD
// expanded size, a WORD compressed size (counting the "CK" that follows), "CK" and raw deflate
// data; each block may refer back into the one before.
std::string Expand(std::string_view s) {
    // The leading DWORD, the whole file's expanded size, is skipped without being read. The blocks
    // start at offset 4.
    if (s.size() < 4) Fail("the compressed data is missing");
    std::size_t pos = 4;
    std::string out;
    std::string previous;
    while (pos < s.size()) {
        // The 6 bytes are the two 2-byte sizes and "CK".
        if (s.size() - pos < 6) Fail("a compressed block header is cut off");
        const auto* p = reinterpret_cast<const unsigned char*>(s.data() + pos);
        const unsigned expanded = p[0] | (p[1] << 8);
        const unsigned packed = p[2] | (p[3] << 8);
        // packed counts the "CK" itself, so it must be at least 2.
        if (p[4] != 'C' || p[5] != 'K' || packed < 2) Fail("a compressed block is damaged");
        // pos now points at "CK". The deflate data starts 2 bytes later and is packed - 2 bytes
        // long; for example, packed 10 means 8 bytes of data.
        pos += 4;
        if (packed > s.size() - pos) Fail("a compressed block is longer than the file");
        // Checked before the block is allocated, so the total output never grows past
        // kMaxXFileBytes.
        if (out.size() + expanded > static_cast<std::size_t>(kMaxXFileBytes))
            Fail("the expanded file is over the 16 MiB limit");
        z_stream z{};
        // Negative window bits select raw deflate, with no zlib header or checksum.
        if (inflateInit2(&z, -15) != Z_OK) Fail("the inflater could not start");
        std::string block(expanded, '\0');
        // Every block after the first gets the previous block's output as its dictionary, so its
        // back-references into that block can resolve.
        if (!previous.empty())
            inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(previous.data()),
                                 static_cast<uInt>(previous.size()));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data() + pos + 2));
        z.avail_in = packed - 2;
        z.next_out = reinterpret_cast<Bytef*>(block.data());
        z.avail_out = expanded;
        // The output buffer holds exactly the block's stated size. A block that fails to reach its
        // stream end within that space, or produces less, is refused.
        const int rc = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        // The inflater is freed before the result is checked, so its state is released even when
        // Fail throws next.
        inflateEnd(&z);
        if (rc != Z_STREAM_END || produced != expanded) Fail("a compressed block does not inflate");
        out += block;
        // Only the latest block is kept as the next dictionary.
        previous = std::move(block);
        pos += packed;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Data objects

struct XObject {
    // The word before the opening brace. It stays empty for references.
    std::string type;
    std::string name;
    bool reference = false;  // "{ Name }": stands for the named object
    // All the numbers directly inside the object, in file order, whatever they mean. The readers
    // below give them meaning.
    std::vector<double> numbers;
    std::vector<std::string> strings;
    // Nested objects and references, owned by the parent and kept in file order.
    std::vector<std::unique_ptr<XObject>> children;
};

// Builds the object tree by recursive descent from one lexer. NewChild bounds both the nesting
// depth and the total object count.
class Parser {
  public:
    explicit Parser(Lexer& lexer) : lexer_(lexer) {}

    void ParseFile(XObject& root) { ParseBody(root, 0, true); }

  private:
    // Reads tokens into object until its closing brace or, for the top level, until the end of the
    // data. Recursion depth follows object depth, so kMaxXFileDepth also bounds the stack.
    void ParseBody(XObject& object, int depth, bool top) {
        for (;;) {
            Token t = lexer_.Next();
            switch (t.kind) {
                case Tok::End:
                    // Reaching the end of the data is the normal finish only at the top level.
                    // Inside an object it is an error.
                    if (!top) Fail("the file ends inside " + object.type);
                    return;
                case Tok::CBrace:
                    if (top) Fail("a closing brace without an object");
                    return;
                case Tok::Number:
                    if (top) Fail("data outside any object");
                    object.numbers.push_back(t.number);
                    break;
                case Tok::String:
                    // Strings are also accepted at the top level, where they land on the root.
                    object.strings.emplace_back(t.text);
                    break;
                case Tok::Template:
                    SkipTemplate();
                    break;
                case Tok::OBrace: {  // a reference: { Name }
                    // A reference counts against the depth and object limits like any other child.
                    XObject* child = NewChild(object, depth).get();
                    child->reference = true;
                    // Only the first Name inside the braces becomes the reference's name. Numbers,
                    // strings and later names inside are dropped.
                    for (Token r = lexer_.Next(); r.kind != Tok::CBrace; r = lexer_.Next()) {
                        if (r.kind == Tok::End || r.kind == Tok::OBrace)
                            Fail("a reference is not closed");
                        if (r.kind == Tok::Name && child->name.empty()) child->name = r.text;
                    }
                    break;
                }
                case Tok::Name: {
                    Token next = lexer_.Next();
                    std::string_view name;
                    // The two forms that open an object are "Type {" and "Type Name {".
                    if (next.kind == Tok::Name) {
                        Token after = lexer_.Next();
                        if (after.kind != Tok::OBrace) {
                            // The two tokens are pushed in reverse so that next comes out first.
                            // Only t is dropped, and the two tokens that follow are read again on
                            // their own.
                            lexer_.PushBack(after);
                            lexer_.PushBack(next);
                            break;  // a stray word: nothing of the data
                        }
                        name = next.text;
                    } else if (next.kind != Tok::OBrace) {
                        // A word followed by a number, string or closing brace is dropped the same
                        // way, and next is read again.
                        lexer_.PushBack(next);
                        break;
                    }
                    XObject* child = NewChild(object, depth).get();
                    // Type and name are copied into strings, so the tree no longer depends on the
                    // token views.
                    child->type = t.text;
                    child->name = name;
                    ParseBody(*child, depth + 1, false);
                    break;
                }
            }
        }
    }

    std::unique_ptr<XObject>& NewChild(XObject& parent, int depth) {
        // The root is depth 0 and its children are depth 1. objects_ counts every child in the
        // whole file, references included.
        if (depth + 1 > kMaxXFileDepth)
            Fail("objects are nested deeper than " + std::to_string(kMaxXFileDepth));
        if (++objects_ > kMaxXFileObjects)
            Fail("more than " + std::to_string(kMaxXFileObjects) + " objects");
        parent.children.push_back(std::make_unique<XObject>());
        return parent.children.back();
    }

    void SkipTemplate() {
        int depth = 0;
        for (;;) {
            const Token t = lexer_.Next();
            if (t.kind == Tok::End) Fail("the file ends inside a template");
            if (t.kind == Tok::OBrace) ++depth;
            // The template's name comes before its first brace while depth is still 0. Nested
            // braces are counted, and the loop returns when the brace that opened the template
            // closes. A closing brace seen before any opening one also ends the skip.
            if (t.kind == Tok::CBrace && --depth <= 0) return;
        }
    }

    Lexer& lexer_;
    int objects_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Meshes

bool TypeIs(const XObject& o, const char* type) {
    // Matching ignores case, so "mesh" matches "Mesh". The lengths must be equal first, so a
    // prefix never matches. The casts to unsigned char keep tolower's argument in its allowed
    // range.
    return o.type.size() == std::strlen(type) &&
           std::equal(o.type.begin(), o.type.end(), type, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// A number of the file for a message: "7", "-2.5", "1.97956e+34".
std::string NumberText(double v) {
    char text[32];
    // %.15g prints whole values without a decimal point, so messages read "7" rather than
    // "7.000000".
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// Reads numbers of one object in order, refusing counts the data can't hold.
class Numbers {
  public:
    explicit Numbers(const XObject& o) : o_(o) {}
    // How many numbers have not been read yet.
    std::size_t Left() const { return o_.numbers.size() - pos_; }
    double Next() {
        // Reading past the end refuses the object, so a short object can never take another
        // object's numbers.
        if (pos_ >= o_.numbers.size()) Fail(o_.type + " ends early");
        return o_.numbers[pos_++];
    }
    // A count of items of `per` numbers each that must all be present.
    std::uint32_t Count(std::size_t per, const char* what) {
        const double v = Next();
        // A count must be whole, not negative, and fit in 32 bits.
        if (v < 0 || v != std::floor(v) || v > 4294967295.0) Fail(o_.type + " has a bad count");
        const auto n = static_cast<std::uint32_t>(v);
        // With 7 numbers left and per 3, at most 2 items fit, so a count of 3 is refused before
        // any vector is sized by it. per 0 skips this test for counts of things not stored as
        // numbers.
        if (per > 0 && n > Left() / per)
            Fail(o_.type + " counts " + std::to_string(n) + " " + what + " but holds fewer");
        return n;
    }
    std::uint32_t Index(std::uint32_t limit, const char* what) {
        const double v = Next();
        // Any value at or above limit is refused, so a limit of 0 refuses every index. For
        // example, limit 8 and value 12 fail with "Mesh uses vertex 12 of 8".
        if (v < 0 || v != std::floor(v) || v >= limit)
            Fail(o_.type + " uses " + what + " " + NumberText(v) + " of " + std::to_string(limit));
        return static_cast<std::uint32_t>(v);
    }

  private:
    const XObject& o_;
    std::size_t pos_ = 0;
};

// hasTexture tells a material without a TextureFilename apart from one whose name is empty.
struct Material {
    D3DMATERIAL9 d3d{};
    std::string texture;
    bool hasTexture = false;
};

// p is the position after placement by the frames. n is zero when the mesh has no normals, and u
// and v are zero when it has no coordinates.
struct Vertex {
    D3DXVECTOR3 p;
    D3DXVECTOR3 n;
    float u = 0, v = 0;
};

// Walk appends every placed mesh to the shared vectors. indices holds three entries per triangle,
// and attributes holds one index into materials per triangle. A mesh's material ids are offset by
// the number of materials added before it.
class Builder {
  public:
    // Only named, non-reference objects at the top level can be referenced. On a duplicate name
    // the first one stays, because emplace keeps the existing entry.
    explicit Builder(const XObject& root) {
        for (const auto& c : root.children)
            if (!c->reference && !c->name.empty()) named_.emplace(c->name, c.get());
    }

    // world is the combined transform of the enclosing frames. The root is walked with the
    // identity.
    void Walk(const XObject& parent, const D3DXMATRIX& world) {
        for (const auto& child : parent.children) {
            const XObject* c = child.get();
            // References are skipped here, so "{ Name }" naming a frame or mesh adds nothing to
            // the model.
            if (c->reference) continue;
            if (TypeIs(*c, "Frame")) {
                D3DXMATRIX local;
                D3DXMatrixIdentity(&local);
                // There is no break, so when a frame holds several matrices the last one wins.
                // Numbers past the sixteenth are ignored. The numbers fill the matrix row by row,
                // so numbers[4] goes to m[1][0].
                for (const auto& f : c->children)
                    if (TypeIs(*f, "FrameTransformMatrix") && !f->reference) {
                        if (f->numbers.size() < 16) Fail("a frame's matrix has too few numbers");
                        for (int i = 0; i < 16; ++i)
                            local.m[i / 4][i % 4] = static_cast<float>(f->numbers[i]);
                    }
                D3DXMATRIX placed;
                // With D3DX row vectors, multiplying local by world applies the frame's own
                // transform first and the enclosing frames' after it.
                D3DXMatrixMultiply(&placed, &local, &world);
                Walk(*c, placed);
            } else if (TypeIs(*c, "Mesh")) {
                AddMesh(*c, world);
            }
        }
    }

    std::vector<Vertex> vertices;
    std::vector<WORD> indices;
    std::vector<DWORD> attributes;
    std::vector<Material> materials;
    // Set once any mesh has normals or coordinates. The vertex format then covers all meshes, so a
    // mesh without them gets zero normals and coordinates.
    bool anyNormals = false;
    bool anyCoordinates = false;

  private:
    // An unknown name resolves to null, and the caller drops that child.
    const XObject* Resolve(const XObject& o) const {
        if (!o.reference) return &o;
        auto it = named_.find(o.name);
        return it != named_.end() ? it->second : nullptr;
    }

    // The material of a mesh without a material list, and of faces naming one past the list.
    static Material DefaultMaterial() {
        Material white;
        white.d3d.Diffuse = {1, 1, 1, 1};
        white.d3d.Specular = {1, 1, 1, 1};
        white.d3d.Emissive = {0, 0, 0, 1};
        return white;
    }

    Material ReadMaterial(const XObject& m) {
        Numbers n(m);
        // 11 numbers are 4 of diffuse, the power, 3 of specular and 3 of emissive. Checking the
        // count up front means none of the Next calls below can fail. Ambient stays zero.
        if (m.numbers.size() < 11) Fail("material \"" + m.name + "\" has too few numbers");
        Material out;
        auto f = [&] { return static_cast<float>(n.Next()); };
        // The calls inside a braced list run left to right, so the numbers are taken in file
        // order.
        out.d3d.Diffuse = {f(), f(), f(), f()};
        out.d3d.Power = f();
        out.d3d.Specular = {f(), f(), f(), 1.0f};
        out.d3d.Emissive = {f(), f(), f(), 1.0f};
        // Only the first non-reference TextureFilename that holds a string is taken.
        for (const auto& c : m.children)
            if (TypeIs(*c, "TextureFilename") && !c->reference && !c->strings.empty()) {
                out.texture = c->strings[0];
                out.hasTexture = true;
                break;
            }
        return out;
    }

    void AddMesh(const XObject& mesh, const D3DXMATRIX& world) {
        Numbers n(mesh);
        const std::uint32_t vertexCount = n.Count(3, "vertices");
        std::vector<D3DXVECTOR3> positions(vertexCount);
        for (auto& p : positions) {
            p.x = static_cast<float>(n.Next());
            p.y = static_cast<float>(n.Next());
            p.z = static_cast<float>(n.Next());
        }
        // A face needs at least 4 numbers: its corner count and 3 indices.
        const std::uint32_t faceCount = n.Count(4, "faces");  // each face at least 4 numbers
        // The triangle check below keeps attributes.size() within kMaxMeshFaces, so this
        // subtraction does not wrap. This test refuses before faces is sized.
        if (faceCount > kMaxMeshFaces - attributes.size())    // each face gives a triangle or more
            Fail("more than " + std::to_string(kMaxMeshFaces) + " triangles");
        std::vector<std::vector<std::uint32_t>> faces(faceCount);
        for (auto& face : faces) {
            const std::uint32_t corners = n.Count(1, "corners");
            if (corners < 3) Fail("a face of " + mesh.type + " has fewer than 3 corners");
            face.resize(corners);
            // Each corner index is checked against this mesh's own vertex count.
            for (auto& i : face) i = n.Index(vertexCount, "vertex");
        }

        const XObject* normals = nullptr;
        const XObject* coordinates = nullptr;
        const XObject* materialList = nullptr;
        // If a mesh has several children of one kind, the last one found wins. References are
        // ignored.
        for (const auto& c : mesh.children) {
            if (c->reference) continue;
            if (TypeIs(*c, "MeshNormals"))
                normals = c.get();
            else if (TypeIs(*c, "MeshTextureCoords"))
                coordinates = c.get();
            else if (TypeIs(*c, "MeshMaterialList"))
                materialList = c.get();
        }

        // Normals: a list of its own, indexed per face corner.
        std::vector<D3DXVECTOR3> normalList;
        std::vector<std::vector<std::uint32_t>> normalFaces;
        if (normals != nullptr) {
            Numbers m(*normals);
            normalList.resize(m.Count(3, "normals"));
            for (auto& v : normalList) {
                v.x = static_cast<float>(m.Next());
                v.y = static_cast<float>(m.Next());
                v.z = static_cast<float>(m.Next());
            }
            // The normals must describe the same faces with the same corner counts, so
            // normalFaces[f][k] pairs with faces[f][k].
            if (m.Count(4, "faces") != faceCount) Fail("the normals have another face count");
            normalFaces.resize(faceCount);
            for (std::uint32_t f = 0; f < faceCount; ++f) {
                if (m.Count(1, "corners") != faces[f].size())
                    Fail("a face of the normals has another corner count");
                normalFaces[f].resize(faces[f].size());
                for (auto& i : normalFaces[f])
                    i = m.Index(static_cast<std::uint32_t>(normalList.size()), "normal");
            }
            anyNormals = true;
        }
        std::vector<float> uv;
        if (coordinates != nullptr) {
            Numbers m(*coordinates);
            const std::uint32_t count = m.Count(2, "coordinates");
            // Texture coordinates come one pair per position, not one per corner.
            if (count != vertexCount) Fail("the texture coordinates are not one per vertex");
            uv.resize(static_cast<std::size_t>(count) * 2);
            for (float& x : uv) x = static_cast<float>(m.Next());
            anyCoordinates = true;
        }

        // Materials: the list's own, then references to named top-level materials.
        const std::size_t base = materials.size();
        std::vector<DWORD> faceMaterial(faceCount, 0);
        if (materialList != nullptr) {
            Numbers m(*materialList);
            const std::uint32_t materialCount = m.Count(0, "materials");
            const std::uint32_t indexCount = m.Count(1, "face materials");
            if (indexCount > faceCount)
                Fail("the material list names more faces than the mesh has");
            std::vector<const XObject*> listed;
            for (const auto& c : materialList->children) {
                const XObject* r = Resolve(*c);
                // Children that resolve to nothing, or to a type other than Material, are skipped
                // without error.
                if (r != nullptr && TypeIs(*r, "Material")) listed.push_back(r);
            }
            // If more materials are listed than counted, only the first materialCount are read.
            if (listed.size() < materialCount)
                Fail("the material list counts " + std::to_string(materialCount) +
                     " materials but holds " + std::to_string(listed.size()));
            if (materialCount == 0 && faceCount > 0) Fail("the material list holds no material");
            // A face naming a material past the list gets the default white one, added after
            // the list's own; the model still loads, and the notice says so once per mesh.
            std::uint32_t pastTheList = 0;
            // Suppose the list counts 2 materials and the face ids are 0, 1 and 5. Face 2 then
            // gets id 2, the default material added after those two, so its attribute is base + 2,
            // and the notice names face 2 and material 5.
            for (std::uint32_t f = 0; f < indexCount; ++f) {
                const double id = m.Next();
                if (id < 0 || id != std::floor(id))
                    Fail("MeshMaterialList uses material " + NumberText(id));
                if (id >= materialCount) {
                    // Load clears g_notice, so only the first mended face of the whole load is
                    // reported.
                    if (pastTheList++ == 0 && g_notice.empty())
                        g_notice = "face " + std::to_string(f) + " uses material " +
                                   NumberText(id) + " of " + std::to_string(materialCount) +
                                   ": given the default material";
                    faceMaterial[f] = materialCount;
                } else {
                    faceMaterial[f] = static_cast<DWORD>(id);
                }
            }
            // Faces the list leaves out take the last material it names.
            for (std::uint32_t f = indexCount; f < faceCount; ++f)
                faceMaterial[f] = indexCount > 0 ? faceMaterial[indexCount - 1] : 0;
            // The material limit is checked before anything is pushed, so a refused mesh adds no
            // materials.
            const std::size_t added = materialCount + (pastTheList > 0 ? 1 : 0);
            if (base + added > kMaxMeshMaterials)
                Fail("more than " + std::to_string(kMaxMeshMaterials) + " materials");
            for (std::uint32_t i = 0; i < materialCount; ++i)
                materials.push_back(ReadMaterial(*listed[i]));
            if (pastTheList > 0) materials.push_back(DefaultMaterial());
        } else {
            if (base + 1 > kMaxMeshMaterials)
                Fail("more than " + std::to_string(kMaxMeshMaterials) + " materials");
            materials.push_back(DefaultMaterial());
        }

        // Normals transform by the inverse transpose, so that frames that scale keep them square
        // to the surface.
        D3DXMATRIX normalMatrix = world, inverse;
        float determinant = 0;
        // If world has no inverse, normalMatrix stays world itself.
        if (D3DXMatrixInverse(&inverse, &determinant, &world) != nullptr)
            D3DXMatrixTranspose(&normalMatrix, &inverse);

        // One vertex per (position, normal) pair the faces use.
        std::unordered_map<std::uint64_t, WORD> made;
        // One vertex is made per (position, normal index) pair. made is local to this call, so
        // different meshes never share vertices.
        auto vertexFor = [&](std::uint32_t position, std::uint32_t normal) -> WORD {
            // Position 3 with normal 7 gives the key 0x0000000300000007. When the mesh has no
            // normals the low half is 0xFFFFFFFF.
            const std::uint64_t key = (static_cast<std::uint64_t>(position) << 32) | normal;
            if (auto it = made.find(key); it != made.end()) return it->second;
            // Checked before the push, so the new vertex's index is its place in the shared list
            // and the list stays within kMaxMeshVertices.
            if (vertices.size() >= kMaxMeshVertices)
                Fail("more than " + std::to_string(kMaxMeshVertices) + " vertices");
            Vertex v;
            D3DXVec3TransformCoord(&v.p, &positions[position], &world);
            // A finite position can still overflow once a large matrix has placed it.
            if (!std::isfinite(v.p.x) || !std::isfinite(v.p.y) || !std::isfinite(v.p.z))
                Fail("a placed position is out of range");
            v.n = D3DXVECTOR3(0, 0, 0);
            if (normal != 0xFFFFFFFFu) {
                // TransformNormal ignores translation, so only the rotation and scale part of
                // normalMatrix applies.
                D3DXVec3TransformNormal(&v.n, &normalList[normal], &normalMatrix);
                const float length = D3DXVec3Length(&v.n);
                if (!std::isfinite(length))
                    v.n = D3DXVECTOR3(0, 0, 0);  // computed later
                else if (length > 0)
                    D3DXVec3Normalize(&v.n, &v.n);
            }
            if (!uv.empty()) {
                // uv is indexed by position, two floats per position.
                v.u = uv[position * 2];
                v.v = uv[position * 2 + 1];
            }
            const auto index = static_cast<WORD>(vertices.size());
            vertices.push_back(v);
            made.emplace(key, index);
            return index;
        };
        for (std::uint32_t f = 0; f < faceCount; ++f) {
            const auto& face = faces[f];
            std::vector<WORD> corner(face.size());
            for (std::size_t k = 0; k < face.size(); ++k)
                corner[k] =
                    vertexFor(face[k], normals != nullptr ? normalFaces[f][k] : 0xFFFFFFFFu);
            // Each face becomes a fan. Corners c0 to c4 give (c0,c1,c2), (c0,c2,c3) and
            // (c0,c3,c4); n corners give n - 2 triangles, each with the face's material.
            for (std::size_t k = 1; k + 1 < face.size(); ++k) {
                if (attributes.size() >= kMaxMeshFaces)
                    Fail("more than " + std::to_string(kMaxMeshFaces) + " triangles");
                // indices and attributes grow together, three indices for each attribute entry.
                indices.insert(indices.end(), {corner[0], corner[k], corner[k + 1]});
                attributes.push_back(static_cast<DWORD>(base + faceMaterial[f]));
            }
        }
    }

    std::unordered_map<std::string, const XObject*> named_;
};

// Reads the header and the objects of a whole file.
void ReadTree(std::string_view data, XObject& root) {
    // Data given from memory arrives here directly, so the size limit is applied here as well.
    if (data.size() > static_cast<std::size_t>(kMaxXFileBytes))
        Fail("the file is over the 16 MiB limit");
    // The 16-byte minimum keeps the substr calls below in range. Bytes 4 to 7 are not read.
    if (data.size() < 16 || data.substr(0, 4) != "xof ") Fail("no .X header");
    const std::string_view format = data.substr(8, 4);
    const std::string_view floats = data.substr(12, 4);
    int floatBytes = 0;
    if (floats == "0032")
        floatBytes = 4;
    else if (floats == "0064")
        floatBytes = 8;
    else
        Fail("the header names float size \"" + std::string(floats) + "\"");
    std::string expanded;
    std::string_view body = data.substr(16);
    const bool compressed = format == "tzip" || format == "bzip";
    // expanded owns the text that body points at. It lives until parsing ends in this function, as
    // the token views require.
    if (compressed) {
        expanded = Expand(body);
        body = expanded;
    }
    std::unique_ptr<Lexer> lexer;
    if (format == "txt " || format == "tzip")
        lexer = std::make_unique<TextLexer>(body);
    else if (format == "bin " || format == "bzip")
        lexer = std::make_unique<BinaryLexer>(body, floatBytes);
    else
        Fail("the header names format \"" + std::string(format) + "\"");
    // The format picks both the expansion and the lexer: tzip is compressed text and bzip is
    // compressed binary. The float size matters only to binary float lists.
    Parser(*lexer).ParseFile(root);
}

HRESULT Load(std::string_view data, ID3DXBuffer** adjacency, ID3DXBuffer** materials,
             ID3DXBuffer** effectInstances, DWORD* materialCount, ID3DXMesh** mesh) {
    // Every output is cleared first, so on any failure the caller sees null pointers and a count
    // of 0.
    if (adjacency) *adjacency = nullptr;
    if (materials) *materials = nullptr;
    if (effectInstances) *effectInstances = nullptr;
    if (materialCount) *materialCount = 0;
    // A null mesh pointer returns without touching g_refusal.
    if (mesh == nullptr) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    // The notice is reset for each load. The refusal is set only on failure and cleared on
    // success.
    g_notice.clear();
    try {
        XObject root;
        ReadTree(data, root);
        Builder b(root);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        b.Walk(root, identity);
        if (b.attributes.empty()) {
            g_refusal = "the file holds no faces";
            return D3DXERR_LOADEDMESHASNODATA;
        }

        // The flags are set in the same order the copy below writes each vertex: 12 bytes of
        // position, then 12 of normal, then 8 of coordinates.
        DWORD fvf = D3DFVF_XYZ;
        if (b.anyNormals) fvf |= D3DFVF_NORMAL;
        if (b.anyCoordinates) fvf |= D3DFVF_TEX1;
        // The mesh and its buffers are released on every way out of here but the one that hands
        // them to the caller.
        ComPtr<ID3DXMesh> out;
        if (FAILED(D3DXCreateMeshFVF(static_cast<DWORD>(b.attributes.size()),
                                     static_cast<DWORD>(b.vertices.size()), D3DXMESH_SYSTEMMEM, fvf,
                                     nullptr, out.GetAddressOf())) ||
            out == nullptr)
            Fail("the mesh could not be made");
        unsigned char* v = nullptr;
        WORD* ix = nullptr;
        DWORD* at = nullptr;
        // Each lock is recorded on its own, so only the locks that succeeded are undone below.
        const bool lockedVertices =
            SUCCEEDED(out->LockVertexBuffer(0, reinterpret_cast<void**>(&v))) && v != nullptr;
        const bool lockedIndices =
            SUCCEEDED(out->LockIndexBuffer(0, reinterpret_cast<void**>(&ix))) && ix != nullptr;
        const bool lockedAttributes = SUCCEEDED(out->LockAttributeBuffer(0, &at)) && at != nullptr;
        if (lockedVertices && lockedIndices && lockedAttributes) {
            const DWORD stride = out->GetNumBytesPerVertex();
            for (std::size_t i = 0; i < b.vertices.size(); ++i) {
                unsigned char* p = v + i * stride;
                std::memcpy(p, &b.vertices[i].p, 12);
                p += 12;
                if (b.anyNormals) std::memcpy(p, &b.vertices[i].n, 12), p += 12;
                // 8 bytes starting at u copy u and v together. This relies on v following u
                // directly in Vertex.
                if (b.anyCoordinates) std::memcpy(p, &b.vertices[i].u, 8);
            }
            std::copy(b.indices.begin(), b.indices.end(), ix);
            std::copy(b.attributes.begin(), b.attributes.end(), at);
        }
        if (lockedAttributes) out->UnlockAttributeBuffer();
        if (lockedIndices) out->UnlockIndexBuffer();
        if (lockedVertices) out->UnlockVertexBuffer();
        // All successful locks are already undone when this failure is raised.
        if (!lockedVertices || !lockedIndices || !lockedAttributes)
            Fail("the mesh's buffers could not be locked");

        ComPtr<ID3DXBuffer> adjacencyBuffer;
        if (adjacency != nullptr) {
            if (FAILED(D3DXCreateBuffer(out->GetNumFaces() * 3 * sizeof(DWORD),
                                        adjacencyBuffer.GetAddressOf())) ||
                adjacencyBuffer == nullptr)
                Fail("the adjacency buffer could not be made");
            // With epsilon 0, corners meet only where their positions are exactly equal. Vertices
            // split by different normals still join their faces this way.
            out->GenerateAdjacency(0.0f, static_cast<DWORD*>(adjacencyBuffer->GetBufferPointer()));
        }
        ComPtr<ID3DXBuffer> materialBuffer;
        if (materials != nullptr) {
            // The records, then the texture names they point at.
            std::size_t size = b.materials.size() * sizeof(D3DXMATERIAL);
            for (const Material& m : b.materials)
                if (m.hasTexture) size += m.texture.size() + 1;
            if (FAILED(D3DXCreateBuffer(static_cast<DWORD>(size), materialBuffer.GetAddressOf())) ||
                materialBuffer == nullptr)
                Fail("the material buffer could not be made");
            auto* records = static_cast<D3DXMATERIAL*>(materialBuffer->GetBufferPointer());
            // The names are packed straight after the records. Each pTextureFilename points into
            // this same buffer and stays valid as long as the buffer does.
            char* names = reinterpret_cast<char*>(records + b.materials.size());
            for (std::size_t i = 0; i < b.materials.size(); ++i) {
                records[i].MatD3D = b.materials[i].d3d;
                records[i].pTextureFilename = nullptr;
                if (b.materials[i].hasTexture) {
                    std::memcpy(names, b.materials[i].texture.c_str(),
                                b.materials[i].texture.size() + 1);
                    records[i].pTextureFilename = names;
                    names += b.materials[i].texture.size() + 1;
                }
            }
        }
        if (materialCount) *materialCount = static_cast<DWORD>(b.materials.size());
        // The results are detached only after every step has succeeded. An earlier throw lets the
        // ComPtrs release whatever was made.
        if (adjacency != nullptr) *adjacency = adjacencyBuffer.Detach();
        if (materials != nullptr) *materials = materialBuffer.Detach();
        *mesh = out.Detach();
        g_refusal.clear();
        return D3D_OK;
    } catch (const XError& e) {
        g_refusal = e.message;
    } catch (const std::bad_alloc&) {
        // Running out of memory while sizing vectors also ends as a refusal instead of escaping to
        // the caller.
        g_refusal = "out of memory";
    }
    return D3DXERR_INVALIDDATA;
}

}  // namespace

const char* XFileRefusal() {
    // The pointer refers to this thread's string and is valid until the next load on the same
    // thread.
    return g_refusal.c_str();
}

const char* XFileNotice() {
    return g_notice.c_str();
}

HRESULT D3DXLoadMeshFromXInMemory(const void* data, DWORD size, DWORD, IDirect3DDevice9*,
                                  ID3DXBuffer** adjacency, ID3DXBuffer** materials,
                                  ID3DXBuffer** effectInstances, DWORD* materialCount,
                                  ID3DXMesh** mesh) {
    // Null data with a size of 0 becomes an empty view, which ReadTree refuses for having no
    // header. The options and device are not used.
    if (data == nullptr && size > 0) return D3DERR_INVALIDCALL;
    return Load(std::string_view(static_cast<const char*>(data), size), adjacency, materials,
                effectInstances, materialCount, mesh);
}

HRESULT D3DXLoadMeshFromXA(const char* file, DWORD options, IDirect3DDevice9* device,
                           ID3DXBuffer** adjacency, ID3DXBuffer** materials,
                           ID3DXBuffer** effectInstances, DWORD* materialCount, ID3DXMesh** mesh) {
    if (mesh != nullptr) *mesh = nullptr;
    // Set before the early returns, so D3DERR_NOTFOUND always comes with this text. Load replaces
    // it once the bytes are read.
    g_refusal = "the file cannot be read";
    if (file == nullptr) return D3DERR_NOTFOUND;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file, "rb"), std::fclose);
    if (f == nullptr) return D3DERR_NOTFOUND;
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        bytes.append(chunk, n);
        // The limit is checked as each chunk arrives, so reading stops as soon as the data passes
        // it, without reading the rest of the file.
        if (bytes.size() > static_cast<std::size_t>(kMaxXFileBytes)) {
            g_refusal = "the file is over the 16 MiB limit";
            return D3DXERR_INVALIDDATA;
        }
        // A short read means either the end of the file or an error, and ferror below tells which.
        if (n < sizeof chunk) break;
    }
    if (std::ferror(f.get()) != 0) return D3DERR_NOTFOUND;
    return D3DXLoadMeshFromXInMemory(bytes.data(), static_cast<DWORD>(bytes.size()), options,
                                     device, adjacency, materials, effectInstances, materialCount,
                                     mesh);
}

}  // namespace vemtrax
