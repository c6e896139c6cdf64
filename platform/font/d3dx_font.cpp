/*
 * Implements ID3DXFont by rendering glyphs through a FontFace and drawing them as pre-transformed
 * textured quads on a Direct3D 9 device. D3DXCreateFontA turns the creation parameters into a
 * FontFaceRequest and wraps the opened face in a FontObject, whose reference count starts at the
 * one reference handed to the caller. Glyphs are rendered on first use, cached by code point and
 * packed onto shelves in square texture pages. DrawTextA lays the text out into lines with Layout,
 * places each line within the rectangle and groups the glyph quads by page. It then hands them to
 * Submit, which sets its own render, stage and sampler states around the draws and restores the
 * device's previous values afterwards.
 */
#include "platform/font/d3dx_font.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/font/font_face.h"

namespace vemtrax {

namespace {

// Screen-space vertex matching kTextFvf: x and y are pixels, while z 0 and rhw 1 make the device
// skip transformation; u and v address the glyph in its page, from 0 to 1.
struct TextVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(TextVertex) == 28, "pre-transformed textured vertex");
constexpr DWORD kTextFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

constexpr UINT kPageSize = 256;
constexpr int kPadding = 1;  // texels between glyphs, so sampling never bleeds

// Where a rendered glyph sits in its page (x, y, width, height in texels), where it is drawn
// relative to the pen and the baseline (left, top), and how far the pen moves after it (advance).
struct Glyph {
    int page = -1;  // -1: nothing to draw (a space)
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
};

// One square texture with its shelf cursor: shelfX and shelfY are the next free spot on the
// current row, and shelfHeight is the tallest padded glyph placed on that row so far.
struct Page {
    ComPtr<IDirect3DTexture9> texture;
    UINT size = 0;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    int shelfX = 0;
    int shelfY = 0;
    int shelfHeight = 0;
};

// penX is the pen position, measured from the line's left edge, at which the glyph is drawn.
struct PlacedGlyph {
    const Glyph* glyph;
    int penX;
};

struct Line {
    std::vector<PlacedGlyph> glyphs;
    int width = 0;
};

// Render states, stage states and sampler states the text drawing sets; each is read first and
// put back afterwards.
struct RenderStateValue {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
const RenderStateValue kRenderStates[] = {
    {D3DRS_ALPHABLENDENABLE, 1},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_SEPARATEALPHABLENDENABLE, 0},
    {D3DRS_ALPHATESTENABLE, 0},
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_ZWRITEENABLE, 0},
    {D3DRS_STENCILENABLE, 0},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_LIGHTING, 0},
    {D3DRS_FOGENABLE, 0},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_SCISSORTESTENABLE, 0},
};
struct StageStateValue {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE state;
    DWORD value;
};
const StageStateValue kStageStates[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_TEXCOORDINDEX, 0},         {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},  {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
};
struct SamplerStateValue {
    D3DSAMPLERSTATETYPE state;
    DWORD value;
};
const SamplerStateValue kSamplerStates[] = {
    {D3DSAMP_MINFILTER, D3DTEXF_POINT},    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {D3DSAMP_MIPFILTER, D3DTEXF_NONE},     {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
};

class FontObject final : public ID3DXFont {
  public:
    FontObject(IDirect3DDevice9* device, std::unique_ptr<FontFace> face, UINT weight, bool italic)
        : device_(ComPtr<IDirect3DDevice9>::Retain(device)),
          face_(std::move(face)),
          weight_(weight),
          italic_(italic) {}

    // refs_ starts at 1 for the reference D3DXCreateFontA hands out; the destructor is private, so
    // the last Release is the only way the object is deleted.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (device == nullptr) return D3DERR_INVALIDCALL;
        // The caller receives its own reference, as callers of GetDevice release it; device_ is
        // never null, because D3DXCreateFontA refuses a null device.
        device_->AddRef();
        *device = device_.Get();
        return D3D_OK;
    }

    HRESULT GetTextMetricsA(TEXTMETRICA* metrics) override {
        if (metrics == nullptr) return D3DERR_INVALIDCALL;
        int maxWidth = 0;
        // The widest advance among printable ASCII 32 to 126; measuring them also renders and
        // caches each of them.
        for (std::uint32_t c = 32; c < 127; ++c) {
            if (const Glyph* g = GetGlyph(c)) maxWidth = std::max(maxWidth, g->advance);
        }
        metrics->tmHeight = face_->LineHeight();
        metrics->tmAscent = face_->Ascent();
        metrics->tmDescent = face_->Descent();
        metrics->tmAveCharWidth = AverageWidth();
        metrics->tmMaxCharWidth = maxWidth;
        metrics->tmWeight = static_cast<LONG>(weight_);
        metrics->tmItalic = italic_ ? 1 : 0;
        return D3D_OK;
    }

    INT DrawTextA(void* sprite, const char* text, INT count, RECT* rect, DWORD format,
                  D3DCOLOR color) override {
        // Drawing through a sprite is not done: such a call draws nothing and returns 0.
        if (sprite != nullptr || text == nullptr) return 0;
        // A negative count means the text is NUL-terminated; otherwise a NUL within the first
        // count bytes still ends it.
        std::size_t length =
            count < 0 ? std::strlen(text) : strnlen(text, static_cast<std::size_t>(count));
        std::vector<Line> lines = Layout(text, length, (format & DT_SINGLELINE) != 0);
        const int lineHeight = face_->LineHeight();
        const int height = static_cast<int>(lines.size()) * lineHeight;
        int width = 0;
        for (const auto& line : lines) width = std::max(width, line.width);

        RECT local{0, 0, 0, 0};
        // Without a rect, measuring and drawing use an empty rectangle at the origin, so text
        // starts at the top-left corner.
        RECT* r = rect != nullptr ? rect : &local;
        // DT_CALCRECT only measures: the rectangle keeps its top-left corner and grows to the
        // widest line and to all lines' height, and nothing is drawn.
        if ((format & DT_CALCRECT) != 0) {
            r->right = r->left + width;
            r->bottom = r->top + height;
            return height;
        }
        if (lines.empty()) return 0;
        int top = r->top;
        // Vertical placement applies to single-line text only; otherwise lines start at r->top.
        // With top 0, bottom 100 and a line height of 20, DT_VCENTER puts the line at 40 and
        // DT_BOTTOM at 80.
        if ((format & DT_SINGLELINE) != 0) {
            if ((format & DT_BOTTOM) != 0) {
                top = r->bottom - lineHeight;
            } else if ((format & DT_VCENTER) != 0) {
                top = r->top + (r->bottom - r->top - lineHeight) / 2;
            }
        }
        // One batch per page, sized only after Layout, because laying out can render new glyphs
        // and add pages.
        std::vector<std::vector<TextVertex>> batches(pages_.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            int left = r->left;
            if ((format & DT_RIGHT) != 0) {
                left = r->right - line.width;
            } else if ((format & DT_CENTER) != 0) {
                left = r->left + (r->right - r->left - line.width) / 2;
            }
            // Glyphs hang from the line's baseline, which lies one ascent below the line's top.
            const int baseline = top + static_cast<int>(i) * lineHeight + face_->Ascent();
            for (const auto& placed : line.glyphs) {
                const Glyph& g = *placed.glyph;
                if (g.page < 0) continue;
                const Page& page = pages_[static_cast<std::size_t>(g.page)];
                const float size = static_cast<float>(page.size);
                const float x0 = static_cast<float>(left + placed.penX + g.left);
                const float y0 = static_cast<float>(baseline - g.top);
                const float x1 = x0 + static_cast<float>(g.width);
                const float y1 = y0 + static_cast<float>(g.height);
                // Texture coordinates are texel positions divided by the page size, so the padding
                // texels around the glyph are not sampled.
                const float u0 = static_cast<float>(g.x) / size;
                const float v0 = static_cast<float>(g.y) / size;
                const float u1 = static_cast<float>(g.x + g.width) / size;
                const float v1 = static_cast<float>(g.y + g.height) / size;
                auto& batch = batches[static_cast<std::size_t>(g.page)];
                // Two triangles per glyph, (x0,y0)-(x1,y0)-(x0,y1) and (x1,y0)-(x1,y1)-(x0,y1), so
                // each quad adds six vertices.
                const TextVertex quad[6] = {
                    {x0, y0, 0, 1, color, u0, v0}, {x1, y0, 0, 1, color, u1, v0},
                    {x0, y1, 0, 1, color, u0, v1}, {x1, y0, 0, 1, color, u1, v0},
                    {x1, y1, 0, 1, color, u1, v1}, {x0, y1, 0, 1, color, u0, v1},
                };
                batch.insert(batch.end(), quad, quad + 6);
            }
        }
        Submit(batches);
        return height;
    }

    HRESULT PreloadCharacters(UINT first, UINT last) override {
        // Only single-byte codes are preloaded, each converted the same way DrawTextA converts its
        // text.
        for (UINT c = first; c <= last && c <= 0xFF; ++c)
            GetGlyph(AnsiToUnicode(static_cast<std::uint8_t>(c)));
        return D3D_OK;
    }
    // Glyph pages live in D3DPOOL_MANAGED, which the runtime restores itself, so a lost or reset
    // device needs no work here.
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

  private:
    ~FontObject() override = default;

    int AverageWidth() {
        // The advance of 'x' serves as the average character width; it is 0 when the face cannot
        // render 'x'.
        const Glyph* x = GetGlyph('x');
        return x != nullptr ? x->advance : 0;
    }

    std::vector<Line> Layout(const char* text, std::size_t length, bool singleLine) {
        std::vector<Line> lines;
        if (length == 0) return lines;
        lines.emplace_back();
        // A tab moves the pen to the next multiple of eight average widths, with a floor of 1 so
        // the division never sees zero. With an average width of 7, a pen at 30 moves to 56, and a
        // pen at 56 moves to 112.
        const int tabStop = std::max(1, 8 * AverageWidth());
        for (std::size_t i = 0; i < length; ++i) {
            const auto c = static_cast<std::uint8_t>(text[i]);
            // With singleLine set, breaks are dropped and the text runs on in one line.
            if (c == '\r' || c == '\n') {
                // A "\r\n" pair counts as a single break.
                if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
                // A break at the very end starts no further line.
                if (!singleLine && i + 1 < length) lines.emplace_back();
                continue;
            }
            Line& line = lines.back();
            if (c == '\t') {
                line.width = (line.width / tabStop + 1) * tabStop;
                continue;
            }
            const Glyph* g = GetGlyph(AnsiToUnicode(c));
            // A character the face cannot render is skipped without moving the pen.
            if (g == nullptr) continue;
            // The Glyph pointer stays valid as the cache grows later, since unordered_map keeps
            // its elements in place on rehash and entries are never erased.
            line.glyphs.push_back({g, line.width});
            line.width += g->advance;
        }
        return lines;
    }

    const Glyph* GetGlyph(std::uint32_t codepoint) {
        // Each code point is rendered once; a failed render is not cached, so it is tried again on
        // the next request.
        auto found = glyphs_.find(codepoint);
        if (found != glyphs_.end()) return &found->second;
        GlyphBitmap bitmap;
        if (!face_->Render(codepoint, &bitmap)) return nullptr;
        Glyph glyph;
        glyph.width = bitmap.width;
        glyph.height = bitmap.height;
        glyph.left = bitmap.left;
        glyph.top = bitmap.top;
        glyph.advance = bitmap.advance;
        // Glyphs with no pixels, such as a space, keep page -1 and only advance the pen.
        if (bitmap.width > 0 && bitmap.height > 0) Place(bitmap, &glyph);
        return &glyphs_.emplace(codepoint, glyph).first->second;
    }

    // Shelf packing: glyphs fill a row left to right, a new row starts below the tallest one, and
    // a new page starts when the page is full. A glyph that can't be stored is drawn as nothing.
    void Place(const GlyphBitmap& bitmap, Glyph* glyph) {
        // One padding texel to the right and below each glyph; NewPage zeroed the page, so that
        // texel is transparent.
        const int w = bitmap.width + kPadding;
        const int h = bitmap.height + kPadding;
        Page* page = pages_.empty() ? nullptr : &pages_.back();
        // A glyph that doesn't fit in the row's remaining width starts a new row below the tallest
        // glyph of the current one.
        if (page != nullptr && page->shelfX + w > static_cast<int>(page->size)) {
            page->shelfX = 0;
            page->shelfY += page->shelfHeight;
            page->shelfHeight = 0;
        }
        // A row that would run past the page's bottom opens a new page, and the rest of the old
        // page is never used again.
        if (page == nullptr || page->shelfY + h > static_cast<int>(page->size)) {
            UINT size = kPageSize;
            while (size < static_cast<UINT>(std::max(w, h)) && size < 8192) size *= 2;
            if (static_cast<UINT>(std::max(w, h)) > size || !NewPage(size)) return;
            page = &pages_.back();
        }
        glyph->page = static_cast<int>(pages_.size()) - 1;
        glyph->x = page->shelfX;
        glyph->y = page->shelfY;
        page->shelfX += w;
        page->shelfHeight = std::max(page->shelfHeight, h);

        RECT rect{glyph->x, glyph->y, glyph->x + bitmap.width, glyph->y + bitmap.height};
        D3DLOCKED_RECT locked{};
        // Only the glyph's rectangle is locked; if locking fails, the glyph keeps its metrics but
        // is drawn as nothing.
        if (FAILED(page->texture->LockRect(0, &locked, &rect, 0))) {
            glyph->page = -1;
            return;
        }
        const UINT bpp = FormatBytesPerPixel(page->format);
        for (int y = 0; y < bitmap.height; ++y) {
            auto* row = static_cast<std::uint8_t*>(locked.pBits) +
                        static_cast<std::ptrdiff_t>(y) * locked.Pitch;
            for (int x = 0; x < bitmap.width; ++x) {
                const DWORD coverage =
                    bitmap.coverage[static_cast<std::size_t>(y) * bitmap.width + x];
                // Each texel is white with the coverage as alpha (coverage 128 gives 0x80FFFFFF),
                // so modulating with the diffuse color gives the text color, faded by coverage.
                FormatArgbToPixel(page->format, (coverage << 24) | 0x00FFFFFFu,
                                  row + static_cast<std::size_t>(x) * bpp);
            }
        }
        page->texture->UnlockRect(0);
    }

    bool NewPage(UINT size) {
        ComPtr<IDirect3DTexture9> texture;
        // D3DXCreateTexture may adjust the size or format, so the page records what level 0
        // reports below.
        if (FAILED(D3DXCreateTexture(device_.Get(), size, size, 1, 0, D3DFMT_A8R8G8B8,
                                     D3DPOOL_MANAGED, texture.GetAddressOf())) ||
            texture == nullptr) {
            return false;
        }
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        UINT bpp = 0;
        // A format of unknown pixel size is refused, since neither the clearing below nor Place
        // could write it.
        if (FAILED(texture->GetLevelDesc(0, &desc)) ||
            (bpp = FormatBytesPerPixel(desc.Format)) == 0 ||
            FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
            return false;
        }
        // Start fully transparent: the padding between glyphs is sampled at their edges.
        for (UINT y = 0; y < desc.Height; ++y) {
            auto* row = static_cast<std::uint8_t*>(locked.pBits) +
                        static_cast<std::ptrdiff_t>(y) * locked.Pitch;
            // Only Width * bpp bytes of each row are cleared; the pitch may be larger.
            std::memset(row, 0, static_cast<std::size_t>(desc.Width) * bpp);
        }
        texture->UnlockRect(0);
        Page page;
        page.texture = std::move(texture);
        // The smaller side limits both the shelf cursor and the texture-coordinate scale.
        page.size = std::min(desc.Width, desc.Height);
        page.format = desc.Format;
        pages_.push_back(std::move(page));
        return true;
    }

    void Submit(const std::vector<std::vector<TextVertex>>& batches) {
        bool any = false;
        // When there is nothing to draw, the device state is left untouched.
        for (const auto& b : batches) any = any || !b.empty();
        if (!any) return;

        DWORD savedRender[std::size(kRenderStates)];
        DWORD savedStage[std::size(kStageStates)];
        DWORD savedSampler[std::size(kSamplerStates)];
        for (std::size_t i = 0; i < std::size(kRenderStates); ++i) {
            savedRender[i] = 0;
            device_->GetRenderState(kRenderStates[i].state, &savedRender[i]);
        }
        for (std::size_t i = 0; i < std::size(kStageStates); ++i) {
            savedStage[i] = 0;
            device_->GetTextureStageState(kStageStates[i].stage, kStageStates[i].state,
                                          &savedStage[i]);
        }
        for (std::size_t i = 0; i < std::size(kSamplerStates); ++i) {
            savedSampler[i] = 0;
            device_->GetSamplerState(0, kSamplerStates[i].state, &savedSampler[i]);
        }
        DWORD savedFvf = 0;
        device_->GetFVF(&savedFvf);
        ComPtr<IDirect3DBaseTexture9> savedTexture;
        // GetTexture returns an added reference, which savedTexture releases after the texture has
        // been put back.
        device_->GetTexture(0, savedTexture.GetAddressOf());

        for (const auto& s : kRenderStates) device_->SetRenderState(s.state, s.value);
        for (const auto& s : kStageStates) device_->SetTextureStageState(s.stage, s.state, s.value);
        for (const auto& s : kSamplerStates) device_->SetSamplerState(0, s.state, s.value);
        device_->SetFVF(kTextFvf);
        // Pages with no glyphs in this text are skipped; each drawn page takes one DrawPrimitiveUP
        // of batch.size() / 3 triangles.
        for (std::size_t p = 0; p < batches.size(); ++p) {
            const auto& batch = batches[p];
            if (batch.empty()) continue;
            device_->SetTexture(0, pages_[p].texture.Get());
            device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(batch.size() / 3),
                                     batch.data(), sizeof(TextVertex));
        }

        // The texture, FVF and every state changed above get back the values read before drawing.
        device_->SetTexture(0, savedTexture.Get());
        device_->SetFVF(savedFvf);
        for (std::size_t i = 0; i < std::size(kSamplerStates); ++i) {
            device_->SetSamplerState(0, kSamplerStates[i].state, savedSampler[i]);
        }
        for (std::size_t i = 0; i < std::size(kStageStates); ++i) {
            device_->SetTextureStageState(kStageStates[i].stage, kStageStates[i].state,
                                          savedStage[i]);
        }
        for (std::size_t i = 0; i < std::size(kRenderStates); ++i) {
            device_->SetRenderState(kRenderStates[i].state, savedRender[i]);
        }
    }

    ULONG refs_ = 1;
    ComPtr<IDirect3DDevice9> device_;
    std::unique_ptr<FontFace> face_;
    UINT weight_;
    bool italic_;
    // Rendered glyphs by code point; entries are never removed, so the pointers Layout collects
    // stay valid for the object's lifetime.
    std::unordered_map<std::uint32_t, Glyph> glyphs_;
    std::vector<Page> pages_;
};

}  // namespace

HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight,
                        UINT /*mipLevels*/, BOOL italic, DWORD /*charSet*/,
                        DWORD /*outputPrecision*/, DWORD quality, DWORD /*pitchAndFamily*/,
                        const char* faceName, ID3DXFont** font) {
    // Cleared first, so *font is null after every failure that has somewhere to write.
    if (font != nullptr) *font = nullptr;
    if (device == nullptr || faceName == nullptr || font == nullptr) return D3DERR_INVALIDCALL;
    FontFaceRequest request;
    request.faceName = faceName;
    request.height = height;
    // Width is capped at 4096, a weight of 0 means the normal weight 400, and larger weights are
    // capped at 1000.
    request.width = static_cast<int>(std::min<UINT>(width, 4096));
    request.weight = weight == 0 ? 400 : static_cast<int>(std::min<UINT>(weight, 1000));
    request.italic = italic != 0;
    // Every quality except NONANTIALIASED_QUALITY asks for antialiased glyphs.
    request.antialiased = quality != NONANTIALIASED_QUALITY;
    std::unique_ptr<FontFace> face = FontFace::Open(request);
    if (face == nullptr) return D3DERR_NOTAVAILABLE;
    *font =
        new FontObject(device, std::move(face), static_cast<UINT>(request.weight), request.italic);
    return D3D_OK;
}

}  // namespace vemtrax
