// Makes the game's pictures: the sprite sheet razizo.bmp (21 frames of 16 x 16, seven to a row,
// 32-bit with alpha) and the program icon vantorix.ico (32 x 32 and 16 x 16, 16 colours).
// Usage: make_art <output directory>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Edge of one frame in pixels, and the number of rows and characters Check demands of each Art.
constexpr int kSide = 16;
constexpr int kFrames = 21;
// Frames per sheet row: 7 columns make the sheet 112 pixels wide, and 21 frames fill exactly 3
// rows.
constexpr int kColumns = 7;

using Art = std::vector<std::string>;  // 16 rows of 16 palette letters

// One palette for every frame: letter -> ARGB. '.' is fully transparent.
const std::map<char, std::uint32_t> kPalette = {
    {'.', 0x00000000u},
    // player 1: blue
    {'#', 0xFF10204Au},
    {'b', 0xFF2A5CC8u},
    {'B', 0xFF5A9CFFu},
    {'h', 0xFFB4DCFFu},
    {'w', 0xFFFFFFFFu},
    {'k', 0xFF101010u},
    // player 2: magenta, yellow eyes
    {'@', 0xFF4A0F3Cu},
    {'m', 0xFFB02A8Cu},
    {'M', 0xFFE85CC4u},
    {'y', 0xFFFFE040u},
    {'p', 0xFFFF9AD8u},
    // target: gold gem
    {'o', 0xFF5A3A08u},
    {'g', 0xFFD89A18u},
    {'G', 0xFFFFD030u},
    {'Y', 0xFFFFF0A0u},
    // hazard: black spikes, red core
    {'x', 0xFF1A1A1Au},
    {'s', 0xFF50505Au},
    {'r', 0xFFA01010u},
    {'R', 0xFFFF3020u},
    {'O', 0xFFFFA040u},
    // background: quiet dark grass
    {'1', 0xFF1E5A26u},
    {'2', 0xFF22622Au},
    {'3', 0xFF1A5222u},
    {'4', 0xFF286C30u},
    {'f', 0xFFC8C060u},
};

// Frame 0, and also the source of both icon pictures, so it may use at most 16 distinct letters.
const Art kFigure1 = {
    "................", ".....######.....", "...##bbbbbb##...", "..#bbBBBBBBbb#..",
    "..#bBhhBBBBBb#..", ".#bBhBwwBBwwBb#.", ".#bBBBwkBBwkBb#.", ".#bBBBwkBBwkBb#.",
    ".#bBBBBBBBBBBb#.", ".#bBBBBBBBBBBb#.", ".#bBBkBBBBBkBb#.", "..#bBBkkkkkBb#..",
    "..#bbBBBBBBbb#..", "...##bbbbbb##...", ".....######.....", "................",
};
const Art kFigure1Blink = {
    "................", ".....######.....", "...##bbbbbb##...", "..#bbBBBBBBbb#..",
    "..#bBhhBBBBBb#..", ".#bBhBBBBBBBBb#.", ".#bBBBBBBBBBBb#.", ".#bBBBkkBBkkBb#.",
    ".#bBBBBBBBBBBb#.", ".#bBBBBBBBBBBb#.", ".#bBBkBBBBBkBb#.", "..#bBBkkkkkBb#..",
    "..#bbBBBBBBbb#..", "...##bbbbbb##...", ".....######.....", "................",
};
const Art kFigure2 = {
    "..@..........@..", "..@@........@@..", "..@m@......@m@..", "..@mm@@@@@@mm@..",
    "..@mmmmmmmmmm@..", ".@mmMMMMMMMMmm@.", ".@mMyyMMMMyyMm@.", ".@mMykMMMMkyMm@.",
    ".@mMMMMMMMMMMm@.", ".@mMMMMppMMMMm@.", ".@mMMkMMMMkMMm@.", ".@mmMMkkkkMMmm@.",
    "..@mmmmmmmmmm@..", "...@@@@@@@@@@...", "...@mm@..@mm@...", "...@@@@..@@@@...",
};
const Art kFigure2Blink = {
    "..@..........@..", "..@@........@@..", "..@m@......@m@..", "..@mm@@@@@@mm@..",
    "..@mmmmmmmmmm@..", ".@mmMMMMMMMMmm@.", ".@mMMMMMMMMMMm@.", ".@mMkkMMMMkkMm@.",
    ".@mMMMMMMMMMMm@.", ".@mMMMMppMMMMm@.", ".@mMMkMMMMkMMm@.", ".@mmMMkkkkMMmm@.",
    "..@mmmmmmmmmm@..", "...@@@@@@@@@@...", "..@mm@....@mm@..", "..@@@@....@@@@..",
};
const Art kLife1 = {
    "................", "................", ".....######.....", "....#bbbbbb#....",
    "...#bBhBBBBb#...", "..#bBhwwBwwBb#..", "..#bBBwkBwkBb#..", "..#bBBBBBBBBb#..",
    "..#bBkBBBBkBb#..", "..#bBBkkkkBBb#..", "...#bBBBBBBb#...", "....#bbbbbb#....",
    ".....######.....", "................", "................", "................",
};
const Art kLife2 = {
    "................", "...@........@...", "...@@......@@...", "...@m@@@@@@m@...",
    "...@mmmmmmmm@...", "..@mMMMMMMMMm@..", "..@mMyyMMyyMm@..", "..@mMykMMkyMm@..",
    "..@mMMMppMMMm@..", "..@mMkMMMMkMm@..", "..@mMMkkkkMMm@..", "...@mmmmmmmm@...",
    "....@@@@@@@@....", "................", "................", "................",
};
const Art kTarget = {
    "................", ".......oo.......", "......oGGo......", ".....oGYYGo.....",
    "....oGYwYYGo....", "...oGYwYYYYGo...", "..oGGYYYYYYGGo..", ".oGGGGGGGGGGGGo.",
    ".ogGGGGGGGGGGgo.", "..ogGGGGGGGGgo..", "...ogGGGGGGgo...", "....ogGGGGgo....",
    ".....oggggo.....", "......oggo......", ".......oo.......", "................",
};
const Art kTargetShine = {
    "..............w.", ".......oo....wYw", "......oGGo....w.", ".....oGYYGo.....",
    "....oGYYYYGo....", "...oGYYYwYYGo...", "..oGGYYYYwYGGo..", ".oGGGGGGGGGGGGo.",
    ".ogGGGGGGGGGGgo.", "..ogGGGGGGGGgo..", "...ogGGGGGGgo...", "....ogGGGGgo....",
    ".....oggggo.....", "......oggo......", ".......oo.......", "................",
};
const Art kTargetSparkle = {
    "................", ".......oo.......", "......oGGo......", ".....oGYYGo.....",
    "....oGYYYYGo....", "...oGYYYYYYGo...", "..oGGYYYYYYGGo..", ".oGGGGGGGGGGGGo.",
    ".ogGGGGGGGwGGgo.", "..ogGGGGGwYwgo..", "...ogGGGGGwgo...", "....ogGGGGgo....",
    ".....oggggo.....", "......oggo......", ".......oo.......", "................",
};
const Art kHazard = {
    ".......xx.......", ".x.....xx.....x.", "..xx..xxxx..xx..", "..xxxxssssxxxx..",
    "...xsrrrrrrsx...", "...xrrRRRRrrx...", "..xsrRROORRrsx..", "xxxsrROwwORrsxxx",
    "xxxsrROwwORrsxxx", "..xsrRROORRrsx..", "...xrrRRRRrrx...", "...xsrrrrrrsx...",
    "..xxxxssssxxxx..", "..xx..xxxx..xx..", ".x.....xx.....x.", ".......xx.......",
};
const Art kHazardGlow = {
    ".......xx.......", ".x.....xx.....x.", "..xx..xxxx..xx..", "..xxxxssssxxxx..",
    "...xsrrrrrrsx...", "...xrRRRRRRrx...", "..xsrROOOORrsx..", "xxxsrROwwORrsxxx",
    "xxxsrROwwORrsxxx", "..xsrROOOORrsx..", "...xrRRRRRRrx...", "...xsrrrrrrsx...",
    "..xxxxssssxxxx..", "..xx..xxxx..xx..", ".x.....xx.....x.", ".......xx.......",
};
// Background tiles: one base colour to every edge, so any two tiles meet without a seam; each
// differs only by a few quiet blades inside.
const Art kGrass1 = {
    "1111111111111111", "1111111111111111", "1111112111111111", "1111112111111111",
    "1111111111111111", "1111111111114111", "1111111111111111", "1131111111111111",
    "1111111111111111", "1111111112111111", "1111111112111111", "1111111111111111",
    "1111411111111111", "1111111111113111", "1111111111111111", "1111111111111111",
};
const Art kGrass2 = {
    "1111111111111111", "1111111111131111", "1111111111111111", "1121111111111111",
    "1121111111111111", "1111111111111111", "1111111141111111", "1111111111111111",
    "1111111111111211", "1111111111111211", "1111311111111111", "1111111111111111",
    "1111111111111111", "1111111121111111", "1111111111111111", "1111111111111111",
};
const Art kGrass3 = {
    "1111111111111111", "1111111111111111", "1111111111111111", "1111111311111111",
    "1111111111111111", "1111111111111111", "1111111111111111", "1111121111111111",
    "1111121111111111", "1111111111111111", "1111111111111111", "1111111111131111",
    "1111111111111111", "1111111111111111", "1111111111111111", "1111111111111111",
};
const Art kGrass4 = {
    "1111111111111111", "1111111111111111", "1111111111121111", "1111111111121111",
    "1111111111111111", "1114111111111111", "1111111111111111", "1111111111111111",
    "1111111111111111", "1111111131111111", "1111111111111111", "1111111111111111",
    "1121111111111111", "1121111111111411", "1111111111111111", "1111111111111111",
};
const Art kFlowers = {
    "1111111111111111", "1111111111111111", "1111111111111111", "11111f1111111111",
    "1111fOf111111111", "11111f1111111111", "1111121111111111", "1111111111111111",
    "1111111111f11111", "111111111fOf1111", "1111111111f11111", "1111111111211111",
    "1111111111111111", "1111111111111111", "1111111111111111", "1111111111111111",
};
const Art kBurst = {
    "................", "................", ".......Y........", "...Y...Y...Y....",
    "....Y..Y..Y.....", ".....Y.Y.Y......", "......YYY.......", "..YYYYYwYYYYY...",
    "......YYY.......", ".....Y.Y.Y......", "....Y..Y..Y.....", "...Y...Y...Y....",
    ".......Y........", "................", "................", "................",
};
const Art kBlast = {
    "................", "......RRRR......", "....RROOOORR....", "...ROOOwwOOOR...",
    "..ROOwwwwwwOOR..", "..ROwwwwwwwwOR..", ".ROOwwwwwwwwOOR.", ".ROwwwwwwwwwwOR.",
    ".ROwwwwwwwwwwOR.", ".ROOwwwwwwwwOOR.", "..ROwwwwwwwwOR..", "..ROOwwwwwwOOR..",
    "...ROOOwwOOOR...", "....RROOOORR....", "......RRRR......", "................",
};
const Art kSmoke = {
    "................", "................", ".....ss..ss.....", "....s..ss..s....",
    "...s........s...", "..s..........s..", "..s...x..x...s..", "...s........s...",
    "...s........s...", "..s...x..x...s..", "..s..........s..", "...s........s...",
    "....s..ss..s....", ".....ss..ss.....", "................", "................",
};

// Frames 0..20: the game draws 0, 2 (figures), 4, 5 (lives), 6 (target), 9 (hazard) and 11..14
// (background); the rest are animation variants and spares.
const Art* const kSheet[kFrames] = {
    &kFigure1,     &kFigure1Blink,  &kFigure2, &kFigure2Blink, &kLife1,   &kLife2,  &kTarget,
    &kTargetShine, &kTargetSparkle, &kHazard,  &kHazardGlow,   &kGrass1,  &kGrass2, &kGrass3,
    &kGrass4,      &kBurst,         &kBlast,   &kSmoke,        &kFlowers, &kGrass1, &kGrass3,
};

// Checks one frame before anything uses it: SheetBmp and IconDib index rows and columns 0 to 15
// and kPalette.at throws on an unknown letter, so a bad frame gives a message and exit code 1
// instead. Only the first problem found is reported.
bool Check(const Art& art, const char* what) {
    if (art.size() != kSide) {
        std::fprintf(stderr, "make_art: %s has %zu rows\n", what, art.size());
        return false;
    }
    for (const std::string& row : art) {
        if (row.size() != kSide) {
            std::fprintf(stderr, "make_art: %s has a row of %zu: %s\n", what, row.size(),
                         row.c_str());
            return false;
        }
        for (char c : row) {
            if (kPalette.count(c) == 0) {
                std::fprintf(stderr, "make_art: %s uses '%c'\n", what, c);
                return false;
            }
        }
    }
    return true;
}

// Writes the low 16 bits little-endian, low byte first: 0x1234 becomes 0x34 then 0x12; the casts
// drop higher bits.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first, so the whole value is little-endian: 0x00FF0000 becomes 00 00 FF 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFFu);
    Put16(out, v >> 16);
}

// A 32-bit bottom-up BMP with a version 4 header whose bit fields name the alpha channel.
std::vector<std::uint8_t> SheetBmp() {
    const int width = kColumns * kSide;
    // Frames are rounded up to whole rows: (21 + 6) / 7 is 3 rows, 48 pixels; with 22 frames a
    // fourth row would appear, its spare cells left at 0.
    const int height = (kFrames + kColumns - 1) / kColumns * kSide;
    // Zero is the palette value of '.', fully transparent black.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
    for (int f = 0; f < kFrames; ++f) {
        // Frame f sits in column f % 7 and row f / 7: frame 9 starts 32 pixels from the left and
        // 16 from the top.
        const int left = f % kColumns * kSide;
        const int top = f / kColumns * kSide;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                pixels[static_cast<std::size_t>(top + y) * width + left + x] =
                    kPalette.at((*kSheet[f])[y][x]);
            }
        }
    }
    // A version 4 info header is 108 bytes; it carries the four colour masks and a colour space.
    constexpr std::uint32_t kHeaderSize = 108;
    // The 14-byte file header comes first, so the pixels start at byte 122.
    const std::uint32_t dataOffset = 14 + kHeaderSize;
    // Four bytes per pixel: 112 times 48 pixels make 21504 bytes, and the file 21626.
    const std::uint32_t dataSize = static_cast<std::uint32_t>(pixels.size() * 4);
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, dataOffset + dataSize);
    // Two reserved 16-bit fields, zero.
    Put32(out, 0);
    Put32(out, dataOffset);
    Put32(out, kHeaderSize);
    Put32(out, static_cast<std::uint32_t>(width));
    // A positive height marks the rows as stored bottom-up, which the pixel loop at the end
    // follows by writing the last row first.
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);         // planes
    Put16(out, 32);        // bits per pixel
    Put32(out, 3);         // BI_BITFIELDS
    Put32(out, dataSize);  // image size
    Put32(out, 2835);      // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);                               // colours used
    Put32(out, 0);                               // colours important
    // The masks match the 0xAARRGGBB palette values as Put32 writes them, so each pixel lands in
    // the file as blue, green, red, alpha bytes.
    Put32(out, 0x00FF0000u);                     // red mask
    Put32(out, 0x0000FF00u);                     // green mask
    Put32(out, 0x000000FFu);                     // blue mask
    Put32(out, 0xFF000000u);                     // alpha mask
    Put32(out, 0x73524742u);                     // colour space "sRGB"
    for (int i = 0; i < 12; ++i) Put32(out, 0);  // end points and gamma, unused for sRGB
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) Put32(out, pixels[static_cast<std::size_t>(y) * width + x]);
    }
    return out;
}

// One icon picture: a 4-bit DIB (the header's height counts colour and mask) with its palette,
// the colour rows and the 1-bit mask, both bottom-up.
std::vector<std::uint8_t> IconDib(const Art& art, int scale, const std::vector<char>& letters) {
    // Scale 2 doubles every source pixel into 2 by 2, giving the 32-pixel picture.
    const int side = kSide * scale;
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(side));
    Put32(out, static_cast<std::uint32_t>(side * 2));
    Put16(out, 1);
    Put16(out, 4);
    // Compression 0: uncompressed rows.
    Put32(out, 0);
    // Rows are padded to whole 4-byte words: at 32 pixels a colour row is 16 bytes and a mask row
    // 4; at 16 pixels they are 8 and 4, as the mask still takes one word.
    const int colorStride = (side * 4 + 31) / 32 * 4;
    const int maskStride = (side + 31) / 32 * 4;
    // Colour and mask bytes together: (16 + 4) * 32 = 640 for the large picture, (8 + 4) * 16 =
    // 192 for the small.
    Put32(out, static_cast<std::uint32_t>((colorStride + maskStride) * side));
    Put32(out, 0);
    Put32(out, 0);
    // Sixteen palette entries, the most a 4-bit index can address.
    Put32(out, 16);
    Put32(out, 0);
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t argb =
            i < static_cast<int>(letters.size()) ? kPalette.at(letters[i]) : 0u;
        // Palette entries are blue, green, red and a reserved zero byte, so the alpha byte is
        // masked off; unused entries after the last letter are written as 0.
        Put32(out, argb & 0x00FFFFFFu);
    }
    // Position of a letter in the icon palette; IconFile builds letters from the same art it
    // passes here, so every letter is found and the fallback 0 is not reached.
    auto index = [&](char c) {
        for (std::size_t i = 0; i < letters.size(); ++i) {
            if (letters[i] == c) return static_cast<int>(i);
        }
        return 0;
    };
    for (int y = side - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(colorStride), 0);
        for (int x = 0; x < side; ++x) {
            // Integer division maps each output pixel back to its source letter.
            const int value = index(art[y / scale][x / scale]);
            // Two pixels per byte, the even one in the high nibble: indexes 3 then 5 make 0x35.
            row[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? value << 4 : value);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = side - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(maskStride), 0);
        for (int x = 0; x < side; ++x) {
            // A set mask bit marks a transparent pixel; '.' has palette value 0, black, so such
            // pixels leave the screen unchanged. Bits run from the high bit: pixel 9 sets 0x40 in
            // byte 1.
            if (art[y / scale][x / scale] == '.')
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The icon is player 1's figure: 32 x 32 (doubled) and 16 x 16.
std::vector<std::uint8_t> IconFile() {
    // Distinct letters of the figure in first-seen order; the top row is all '.', so '.' gets
    // index 0.
    std::vector<char> letters;
    for (const std::string& row : kFigure1) {
        for (char c : row) {
            bool known = false;
            for (char l : letters) known = known || l == c;
            if (!known) letters.push_back(c);
        }
    }
    // An empty result tells main the figure needs more than 16 colours.
    if (letters.size() > 16) return {};
    const std::vector<std::uint8_t> large = IconDib(kFigure1, 2, letters);
    const std::vector<std::uint8_t> small = IconDib(kFigure1, 1, letters);
    std::vector<std::uint8_t> out;
    // Icon directory: reserved 0, type 1 for an icon, two pictures.
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 2);
    // Pictures start after the 6-byte directory and two 16-byte entries, at byte 38.
    std::uint32_t offset = 6 + 2 * 16;
    for (const auto* dib : {&large, &small}) {
        // Derived from which picture this is, matching the scales used above.
        const int side = dib == &large ? 32 : 16;
        out.push_back(static_cast<std::uint8_t>(side));
        out.push_back(static_cast<std::uint8_t>(side));
        out.push_back(16);  // colours
        // Reserved.
        out.push_back(0);
        Put16(out, 1);  // planes
        Put16(out, 4);  // bits
        Put32(out, static_cast<std::uint32_t>(dib->size()));
        // Each picture's offset is the previous offset plus its size: the large one is 40 + 64 +
        // 640 = 744 bytes, so the small one starts at 782.
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(dib->size());
    }
    // Data goes in the same order as the directory entries.
    out.insert(out.end(), large.begin(), large.end());
    out.insert(out.end(), small.begin(), small.end());
    return out;
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // One check covers both an open that failed and a failed write, since a write on a failed
    // stream does nothing and leaves it failed.
    if (!file) {
        std::fprintf(stderr, "make_art: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Exit codes: 2 for a wrong argument count, 1 for bad art or a failed write, 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_art <output directory>\n");
        return 2;
    }
    // Every frame is checked and the icon built before anything is written, so bad art writes no
    // file.
    for (int f = 0; f < kFrames; ++f) {
        // The temporary name string lives until the end of the full expression, so its c_str
        // pointer stays valid inside Check.
        if (!Check(*kSheet[f], ("frame " + std::to_string(f)).c_str())) return 1;
    }
    const std::vector<std::uint8_t> icon = IconFile();
    if (icon.empty()) {
        std::fprintf(stderr, "make_art: the icon needs more than 16 colours\n");
        return 1;
    }
    const std::string dir = argv[1];
    // The && stops at the first failure: if the sheet cannot be written, the icon is not
    // attempted.
    return Write(dir + "/razizo.bmp", SheetBmp()) && Write(dir + "/vantorix.ico", icon) ? 0 : 1;
}
