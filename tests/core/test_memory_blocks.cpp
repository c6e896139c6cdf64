/*
 * Tests the handle-based table of byte blocks: creating, resizing, freeing, peeking and poking
 * little-endian values, and copying between blocks and plain memory. The fixture creates a fresh
 * table before each test and deletes it after, so handles start at 1 in every test. Contents reads
 * a block back through its address and size. Filled creates a block holding given bytes, and
 * Counting builds runs of consecutive byte values. With these, each case compares whole block
 * contents, so a write that strays outside its range shows up as a changed byte.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/core.h"

using namespace vemtrax;

namespace {

using Bytes = std::vector<std::uint8_t>;

class MemoryBlocksTest : public ::testing::Test {
  protected:
    void SetUp() override { CreateMemoryBlockTable(); }
    void TearDown() override { DeleteMemoryBlockTable(); }

    // An invalid handle and a size-0 block both come back as an empty vector, since no bytes are
    // read either way.
    static Bytes Contents(int h) {
        const auto* p = static_cast<const std::uint8_t*>(MemoryBlockAddress(h));
        if (p == nullptr) return {};
        return Bytes(p, p + MemoryBlockSize(h));
    }
    static int Filled(const Bytes& bytes) {
        int h = CreateMemoryBlock(static_cast<int>(bytes.size()));
        CopyToMemoryBlock(h, 0, bytes.data(), static_cast<int>(bytes.size()));
        return h;
    }
    static Bytes Counting(int n, int first = 0) {
        Bytes b;
        for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(first + i));
        return b;
    }
};

TEST_F(MemoryBlocksTest, NewBlockIsZeroEverywhere) {
    int h = CreateMemoryBlock(16);
    ASSERT_NE(h, 0);
    EXPECT_EQ(MemoryBlockSize(h), 16);
    for (int offset = 0; offset < 16; ++offset) EXPECT_EQ(PeekByte(h, offset), 0) << offset;
    // Offsets stop at 12 so that a four-byte read still fits inside the 16 bytes.
    for (int offset = 0; offset <= 12; ++offset) {
        EXPECT_EQ(PeekShort(h, offset), 0);
        EXPECT_EQ(PeekInt(h, offset), 0);
        EXPECT_EQ(PeekFloat(h, offset), 0.0f);
    }
}

TEST_F(MemoryBlocksTest, ValuesAreLittleEndianAndUnaligned) {
    int h = CreateMemoryBlock(8);
    // The bytes become 04 03 02 01, so the short at offset 1 reads bytes 1 and 2 as 0x0203.
    PokeInt(h, 0, 0x01020304);
    EXPECT_EQ(PeekByte(h, 0), 4);
    EXPECT_EQ(PeekShort(h, 2), 0x0102);
    EXPECT_EQ(PeekShort(h, 1), 0x0203);
    // The float is written unaligned at offsets 3 to 6 and overwrites the int's top byte. Its bits
    // 0x40600000 are stored as 00 00 60 40, and byte 7 stays zero.
    PokeFloat(h, 3, 3.5f);
    EXPECT_EQ(PeekFloat(h, 3), 3.5f);
    std::uint32_t bits;
    float f = 3.5f;
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(static_cast<std::uint32_t>(PeekInt(h, 3)), bits);
    EXPECT_EQ(Contents(h), (Bytes{4, 3, 2, 0x00, 0x00, 0x60, 0x40, 0}));
}

// Byte and short peeks return unsigned values, and pokes keep only the low 8 or 16 bits (0x12345
// poked as a short reads back 0x2345). Ints round-trip signed.
TEST_F(MemoryBlocksTest, PeeksDoNotSignExtendAndPokesKeepTheLowBits) {
    struct Case {
        const char* name;
        void (*poke)(int, int, int);
        int (*peek)(int, int);
        int value;
        int expected;
    };
    const std::vector<Case> cases = {
        {"byte 0xFF", PokeByte, PeekByte, 0xFF, 255},
        {"byte -1", PokeByte, PeekByte, -1, 255},
        {"byte 0x1AB", PokeByte, PeekByte, 0x1AB, 0xAB},
        {"short -1", PokeShort, PeekShort, -1, 65535},
        {"short 0x8000", PokeShort, PeekShort, 0x8000, 0x8000},
        {"short 0x12345", PokeShort, PeekShort, 0x12345, 0x2345},
        {"int -2", PokeInt, PeekInt, -2, -2},
        {"int min", PokeInt, PeekInt, INT_MIN, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int h = CreateMemoryBlock(4);
        c.poke(h, 0, c.value);
        EXPECT_EQ(c.peek(h, 0), c.expected);
        FreeMemoryBlock(h);
    }
}

TEST_F(MemoryBlocksTest, ResizeKeepsThePrefixAndZeroFillsTheTail) {
    struct Case {
        int newSize;
        Bytes expected;
    };
    // Growing keeps the old bytes and zeros the new tail, shrinking drops bytes past the new size,
    // and size 0 is allowed.
    for (const Case& c :
         std::vector<Case>{{6, {1, 2, 3, 4, 0, 0}}, {2, {1, 2}}, {4, {1, 2, 3, 4}}, {0, {}}}) {
        SCOPED_TRACE(c.newSize);
        int h = Filled({1, 2, 3, 4});
        ResizeMemoryBlock(h, c.newSize);
        EXPECT_EQ(MemoryBlockSize(h), c.newSize);
        EXPECT_EQ(Contents(h), c.expected);
        FreeMemoryBlock(h);
    }
    int h = Filled({1, 2, 3, 4});
    ResizeMemoryBlock(h, 2);
    // The shrink really discarded bytes 3 and 4: growing again does not bring them back.
    ResizeMemoryBlock(h, 4);  // a cut tail comes back as zeros
    EXPECT_EQ(Contents(h), (Bytes{1, 2, 0, 0}));
    // A negative size is ignored, leaving both size and contents as they were.
    ResizeMemoryBlock(h, -1);
    EXPECT_EQ(Contents(h), (Bytes{1, 2, 0, 0}));
}

TEST_F(MemoryBlocksTest, CopiesWithinOneBlockBehaveAsMoves) {
    struct Case {
        const char* name;
        int size, from, to, count;
        Bytes expected;
    };
    // Overlapping copies act like memmove: "up by two" moves 1..10 to offsets 2..11 without
    // rereading bytes it has already written. The count is cut to what fits in both source and
    // destination (offset 4 of 6 leaves 2 bytes). A negative offset or count, or an offset at the
    // end, copies nothing instead of being clamped.
    const std::vector<Case> cases = {
        {"up by two", 12, 0, 2, 10, {1, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"down by two", 12, 2, 0, 10, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 11, 12}},
        {"onto itself", 4, 1, 1, 2, {1, 2, 3, 4}},
        {"count cut by the destination", 6, 0, 4, 50, {1, 2, 3, 4, 1, 2}},
        {"count cut by the source", 6, 4, 0, 50, {5, 6, 3, 4, 5, 6}},
        {"source offset at the end", 4, 4, 0, 1, {1, 2, 3, 4}},
        {"destination offset at the end", 4, 0, 4, 1, {1, 2, 3, 4}},
        {"negative offset", 4, -1, 0, 2, {1, 2, 3, 4}},
        {"negative count", 4, 0, 1, -3, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int h = Filled(Counting(c.size, 1));
        CopyMemoryBlock(h, c.from, h, c.to, c.count);
        EXPECT_EQ(Contents(h), c.expected);
        FreeMemoryBlock(h);
    }
}

TEST_F(MemoryBlocksTest, CopyNearTheEndOfALargeBlockIsCut) {
    int h = Filled(Counting(100));
    // Only 10 of the 50 bytes fit after offset 90, so bytes 90..99 become 0..9 and nothing is
    // written past the end.
    CopyMemoryBlock(h, 0, h, 90, 50);
    Bytes expected = Counting(100);
    for (int i = 0; i < 10; ++i)
        expected[static_cast<std::size_t>(90 + i)] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(Contents(h), expected);
}

TEST_F(MemoryBlocksTest, CopiesBetweenBlocksAndMemory) {
    int a = Filled({1, 2, 3, 4});
    int b = CreateMemoryBlock(6);
    CopyMemoryBlock(a, 1, b, 4, 3);
    EXPECT_EQ(Contents(b), (Bytes{0, 0, 0, 0, 2, 3}));

    std::uint8_t out[6] = {9, 9, 9, 9, 9, 9};
    // From offset 2 of a 4-byte block only 2 bytes exist, so the rest of out keeps its 9s.
    CopyFromMemoryBlock(a, 2, out, 6);  // cut to size - offset
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{3, 4, 9, 9, 9, 9}));
    // An offset at the size, a negative offset and a null destination each copy nothing.
    CopyFromMemoryBlock(a, 4, out, 1);
    CopyFromMemoryBlock(a, -1, out, 1);
    CopyFromMemoryBlock(a, 0, nullptr, 1);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{3, 4, 9, 9, 9, 9}));

    const std::uint8_t in[4] = {7, 7, 7, 7};
    // Four bytes at offset 3 of a 6-byte block are cut to 3.
    CopyToMemoryBlock(b, 3, in, 4);
    EXPECT_EQ(Contents(b), (Bytes{0, 0, 0, 7, 7, 7}));
    CopyToMemoryBlock(b, 6, in, 1);
    CopyToMemoryBlock(b, 0, in, -2);
    EXPECT_EQ(Contents(b), (Bytes{0, 0, 0, 7, 7, 7}));
}

// A value that would cross either end is refused whole, never written in part, and such reads
// answer 0. The neighbour block checks that no write spills into adjacent storage. The INT_MAX and
// INT_MIN offsets catch offset plus width overflowing.
TEST_F(MemoryBlocksTest, AccessesOutsideTheBlockAnswerZeroAndChangeNothing) {
    int h = Filled({0x11, 0x22, 0x33, 0x44});
    int neighbour = Filled({0x55, 0x66, 0x77, 0x88});
    struct Case {
        const char* name;
        int offset;
        int width;
    };
    const std::vector<Case> cases = {
        {"byte at size", 4, 1},      {"byte before start", -1, 1},  {"short over end", 3, 2},
        {"int over end", 1, 4},      {"int at size", 4, 4},         {"float over end", 2, 4},
        {"huge offset", INT_MAX, 4}, {"most negative", INT_MIN, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.width) {
            case 1:
                EXPECT_EQ(PeekByte(h, c.offset), 0);
                PokeByte(h, c.offset, 0xEE);
                break;
            case 2:
                EXPECT_EQ(PeekShort(h, c.offset), 0);
                PokeShort(h, c.offset, 0xEEEE);
                break;
            default:
                EXPECT_EQ(PeekInt(h, c.offset), 0);
                EXPECT_EQ(PeekFloat(h, c.offset), 0.0f);
                PokeInt(h, c.offset, -1);
                PokeFloat(h, c.offset, 1.0f);
                break;
        }
        EXPECT_EQ(Contents(h), (Bytes{0x11, 0x22, 0x33, 0x44}));
        EXPECT_EQ(Contents(neighbour), (Bytes{0x55, 0x66, 0x77, 0x88}));
    }
    EXPECT_EQ(PeekInt(h, 0), 0x44332211);  // a value that just fits is fine
}

TEST_F(MemoryBlocksTest, HandlesThatNameNothingAreIgnored) {
    int freed = CreateMemoryBlock(4);
    int kept = Filled({1, 2, 3, 4});
    FreeMemoryBlock(freed);
    std::uint8_t buffer[4] = {5, 5, 5, 5};
    // Zero, negative, never-issued and freed handles all report size 0 and a null address. Every
    // call on them does nothing, including a second free.
    for (int h : {0, -1, 99, freed}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(MemoryBlockSize(h), 0);
        EXPECT_EQ(MemoryBlockAddress(h), nullptr);
        EXPECT_EQ(PeekByte(h, 0), 0);
        EXPECT_EQ(PeekInt(h, 0), 0);
        PokeInt(h, 0, 1);
        ResizeMemoryBlock(h, 8);
        CopyMemoryBlock(h, 0, kept, 0, 4);
        CopyMemoryBlock(kept, 0, h, 0, 4);
        CopyFromMemoryBlock(h, 0, buffer, 4);
        CopyToMemoryBlock(h, 0, buffer, 4);
        FreeMemoryBlock(h);
    }
    EXPECT_EQ(Contents(kept), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{5, 5, 5, 5}));
}

// A freed number is reused, lowest first, before any new one. Handle 2 comes back with its new
// size and zeroed bytes, and numbering then continues at 4.
TEST_F(MemoryBlocksTest, FreedHandlesAreReusedLowestFirst) {
    EXPECT_EQ(CreateMemoryBlock(1), 1);
    EXPECT_EQ(CreateMemoryBlock(2), 2);
    EXPECT_EQ(CreateMemoryBlock(3), 3);
    FreeMemoryBlock(2);
    int again = CreateMemoryBlock(5);
    EXPECT_EQ(again, 2);
    EXPECT_EQ(MemoryBlockSize(again), 5);
    EXPECT_EQ(PeekByte(again, 4), 0);
    EXPECT_EQ(CreateMemoryBlock(1), 4);
}

TEST_F(MemoryBlocksTest, SizesAtTheEdges) {
    // A size-0 block still gets a handle and a non-null address, but every peek and poke on it is
    // out of range. A negative size gets handle 0.
    int empty = CreateMemoryBlock(0);
    ASSERT_NE(empty, 0);
    EXPECT_EQ(MemoryBlockSize(empty), 0);
    EXPECT_NE(MemoryBlockAddress(empty), nullptr);
    EXPECT_EQ(PeekByte(empty, 0), 0);
    PokeByte(empty, 0, 1);
    EXPECT_EQ(CreateMemoryBlock(-1), 0);
}

TEST_F(MemoryBlocksTest, TableLifecycle) {
    int h = CreateMemoryBlock(4);
    PokeInt(h, 0, 42);
    // Without a table, creation fails with 0 and old handles read nothing. A new table restarts
    // numbering at 1, and creating a table over an existing one discards its blocks.
    DeleteMemoryBlockTable();
    EXPECT_EQ(CreateMemoryBlock(4), 0);
    EXPECT_EQ(PeekInt(h, 0), 0);
    EXPECT_EQ(MemoryBlockAddress(h), nullptr);
    CreateMemoryBlockTable();
    EXPECT_EQ(PeekInt(h, 0), 0);  // handles of the old table name nothing
    EXPECT_EQ(CreateMemoryBlock(4), 1);
    CreateMemoryBlockTable();  // replacing starts empty again
    EXPECT_EQ(MemoryBlockSize(1), 0);
}

}  // namespace
