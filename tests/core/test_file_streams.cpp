/*
 * Tests the handle-based file layer. Files opened for reading, writing or update, and temporary
 * files, take numbered slots in a table. The readers, writers, block transfers and position
 * queries all work through those numbers. Each test runs in its own scratch directory with fresh
 * file and memory-block tables, and raw bytes are written and read back so results are checked
 * byte for byte. The cases cover exact on-disk layouts, reads past the end, invalid handles, slot
 * reuse, clamped block transfers, and temporary files that last until the table goes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/core.h"

namespace fs = std::filesystem;
using namespace vemtrax;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Sets TMPDIR for one test and puts the old value back afterwards.
class ScopedTmpdir {
  public:
    // The old value is kept only if TMPDIR was set, so the destructor knows whether to put it back
    // or unset it.
    explicit ScopedTmpdir(const std::string& value) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        setenv("TMPDIR", value.c_str(), 1);
    }
    ~ScopedTmpdir() {
        if (old_) {
            setenv("TMPDIR", old_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

  private:
    std::optional<std::string> old_;
};

class FileStreamsTest : public ::testing::Test {
  protected:
    // Each test gets a directory named after it and fresh tables, so handle numbers start again
    // from 1.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::absolute(fs::path("scratch_streams_") += info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        CreateFileTable();
        CreateMemoryBlockTable();
    }
    void TearDown() override {
        DeleteFileTable();
        DeleteMemoryBlockTable();
        fs::remove_all(dir_);
    }
    std::string P(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// Each case writes a fresh out.bin and checks both the position and the bytes on disk. Integers
// are little-endian, shorts and bytes keep only their low bits, and floats are written as their
// IEEE bits. Strings end in one NUL byte, and lines end in CR LF.
TEST_F(FileStreamsTest, WritersProduceExactLittleEndianBytes) {
    const std::uint8_t block[] = {9, 8, 7, 6};
    struct Case {
        const char* name;
        std::function<void(int)> write;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"highscore entry",
         [](int h) {
             WriteString(h, "None");
             WriteInt(h, 0);
         },
         {0x4E, 0x6F, 0x6E, 0x65, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"negative int", [](int h) { WriteInt(h, -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int byte order", [](int h) { WriteInt(h, 0x01020304); }, {0x04, 0x03, 0x02, 0x01}},
        {"short", [](int h) { WriteShort(h, 0x1234); }, {0x34, 0x12}},
        {"short keeps low 16 bits", [](int h) { WriteShort(h, 0x12345); }, {0x45, 0x23}},
        {"negative short", [](int h) { WriteShort(h, -1); }, {0xFF, 0xFF}},
        {"byte keeps low 8 bits", [](int h) { WriteByte(h, 0x1AB); }, {0xAB}},
        {"float", [](int h) { WriteFloat(h, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"negative float", [](int h) { WriteFloat(h, -2.5f); }, {0x00, 0x00, 0x20, 0xC0}},
        {"empty string", [](int h) { WriteString(h, ""); }, {0x00}},
        {"line", [](int h) { WriteLine(h, "ab"); }, {0x61, 0x62, 0x0D, 0x0A}},
        {"empty line", [](int h) { WriteLine(h, ""); }, {0x0D, 0x0A}},
        {"block from offset", [&](int h) { EXPECT_EQ(WriteBlock(block, h, 1, 2), 2); }, {8, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int h = OpenFileWrite(P("out.bin").c_str());
        ASSERT_NE(h, 0);
        c.write(h);
        EXPECT_EQ(FilePosition(h), static_cast<int>(c.expected.size()));
        CloseFile(h);
        EXPECT_EQ(ReadAll(dir_ / "out.bin"), c.expected);
    }
}

// Each "None" entry takes 4 characters, a NUL and 4 score bytes, 9 in all. The entry at index 3 is
// four bytes longer, so the total is 12 * 9 + 4 = 112.
TEST_F(FileStreamsTest, HighscoreTableRoundTrips) {
    int h = OpenFileWrite(P("HI.DAT").c_str());
    ASSERT_NE(h, 0);
    for (int i = 0; i < 12; ++i) {
        WriteString(h, i == 3 ? DXString("100% Ann") : DXString("None"));
        WriteInt(h, i * 1000 - 5);
    }
    CloseFile(h);
    EXPECT_EQ(fs::file_size(dir_ / "HI.DAT"), 12u * 9u + 4u);

    h = OpenFileRead(P("HI.DAT").c_str());
    ASSERT_NE(h, 0);
    EXPECT_EQ(FileLength(h), 112);
    for (int i = 0; i < 12; ++i) {
        EXPECT_STREQ(ReadString(h).CStr(), i == 3 ? "100% Ann" : "None");
        EXPECT_EQ(ReadInt(h), i * 1000 - 5);
    }
    EXPECT_EQ(FilePosition(h), 112);
    EXPECT_TRUE(EndOfFile(h));
    EXPECT_EQ(BytesLeft(h), 0);
}

// The file has 4 + 4 bytes for Ann, then 4 + 2 for Bob, which puts the position at 14 after the
// second ReadInt.
TEST_F(FileStreamsTest, ShortHighscoreFileReadsEmptyNamesAndZeroScores) {
    // One whole entry, then a name and only two bytes of its score.
    WriteAll(dir_ / "HI.DAT", Join({Text("Ann"), {0}, {5, 0, 0, 0}, Text("Bob"), {0}, {7, 1}}));
    int h = OpenFileRead(P("HI.DAT").c_str());
    ASSERT_NE(h, 0);
    EXPECT_STREQ(ReadString(h).CStr(), "Ann");
    EXPECT_EQ(ReadInt(h), 5);
    EXPECT_STREQ(ReadString(h).CStr(), "Bob");
    EXPECT_EQ(ReadInt(h), 0x0107);  // two bytes there, the missing high bytes are 0
    EXPECT_EQ(FilePosition(h), 14);
    for (int i = 2; i < 12; ++i) {
        EXPECT_STREQ(ReadString(h).CStr(), "");
        EXPECT_EQ(ReadInt(h), 0);
    }
    EXPECT_EQ(FilePosition(h), 14 + 10);  // each ReadString at the end still counts 1
}

// A reader takes whatever bytes remain, treats the missing high bytes as zero and advances by the
// bytes it got. ReadByte and ReadString at the end still advance by one. ReadShort is unsigned, so
// FF FF gives 65535.
TEST_F(FileStreamsTest, ShortReadsKeepTheBytesThereAndCountThem) {
    struct Case {
        const char* name;
        Bytes content;
        std::function<double(int)> read;
        double expected;
        int position;
    };
    const std::vector<Case> cases = {
        {"int from 3 bytes", {1, 2, 3}, [](int h) { return ReadInt(h); }, 0x030201, 3},
        {"int from nothing", {}, [](int h) { return ReadInt(h); }, 0, 0},
        {"short from 1 byte", {0xAB}, [](int h) { return ReadShort(h); }, 0xAB, 1},
        {"short not sign-extended", {0xFF, 0xFF}, [](int h) { return ReadShort(h); }, 65535, 2},
        {"int sign", {0xFE, 0xFF, 0xFF, 0xFF}, [](int h) { return ReadInt(h); }, -2, 4},
        {"float", {0x00, 0x00, 0x20, 0xC0}, [](int h) { return ReadFloat(h); }, -2.5, 4},
        {"float from nothing", {}, [](int h) { return ReadFloat(h); }, 0.0, 0},
        {"byte", {0xFE}, [](int h) { return ReadByte(h); }, 254, 1},
        {"byte at end still counts 1", {}, [](int h) { return ReadByte(h); }, 0, 1},
        {"string at end counts 1", {}, [](int h) { return ReadString(h).Length(); }, 0, 1},
        {"string ended by end of file", Text("abc"), [](int h) { return ReadString(h).Length(); },
         3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(dir_ / "in.bin", c.content);
        int h = OpenFileRead(P("in.bin").c_str());
        ASSERT_NE(h, 0);
        EXPECT_EQ(c.read(h), c.expected);
        EXPECT_EQ(FilePosition(h), c.position);
        CloseFile(h);
    }
}

// A line ends at CR LF, a lone LF or a lone CR, and the ending is consumed. Only CR followed by LF
// counts as one ending, so LF then CR leaves an empty line. A read at the end gives an empty line
// and still moves the position by one, from 10 to 11 in the first case. Percent signs are copied
// as they are.
TEST_F(FileStreamsTest, ReadLineAcceptsEveryLineEnding) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
        std::vector<int> positions;
    };
    const std::vector<Case> cases = {
        {"CR LF, LF, CR, end", "a\r\nbb\nc\rd", {"a", "bb", "c", "d", ""}, {3, 6, 8, 10, 11}},
        {"LF then CR gives an empty line", "x\n\ry", {"x", "", "y"}, {2, 3, 5}},
        {"CR at the very end", "z\r", {"z", ""}, {2, 3}},
        {"empty lines", "\r\n\r\n", {"", "", ""}, {2, 4, 5}},
        {"percent signs unchanged", "100% %s\r\n", {"100% %s"}, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(dir_ / "lines.txt", Text(c.content));
        int h = OpenFileRead(P("lines.txt").c_str());
        ASSERT_NE(h, 0);
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(std::string(ReadLine(h).CStr()), c.lines[i]) << "line " << i;
            EXPECT_EQ(FilePosition(h), c.positions[i]) << "line " << i;
        }
        CloseFile(h);
    }
}

// Both readers keep 1023 characters, then skip the rest of the text and its ending. The 1500 x's
// and the NUL leave the position at 1501, and the int takes it to 1505. The long line plus CR LF
// adds 1502.
TEST_F(FileStreamsTest, OverlongTextIsCutAt1023AndSkippedToItsEnd) {
    const std::string longText(1500, 'x');
    WriteAll(dir_ / "long.bin",
             Join({Text(longText), {0}, {7, 0, 0, 0}, Text(longText), Text("\r\nnext")}));
    int h = OpenFileRead(P("long.bin").c_str());
    ASSERT_NE(h, 0);
    EXPECT_EQ(std::string(ReadString(h).CStr()), std::string(1023, 'x'));
    EXPECT_EQ(FilePosition(h), 1501);
    EXPECT_EQ(ReadInt(h), 7);
    EXPECT_EQ(std::string(ReadLine(h).CStr()), std::string(1023, 'x'));
    EXPECT_EQ(FilePosition(h), 1505 + 1502);
    EXPECT_STREQ(ReadLine(h).CStr(), "next");
}

// Handle 0, negative numbers, numbers past the 256 slots, and a closed handle all get zero, empty
// or false from readers and queries. Writers and CloseFile ignore them. The untouched buffer and
// the empty f.bin show that no data moved.
TEST_F(FileStreamsTest, HandlesThatNameNothingAnswerZero) {
    int freed = OpenFileWrite(P("f.bin").c_str());
    ASSERT_NE(freed, 0);
    CloseFile(freed);
    int missing = OpenFileRead(P("missing.bin").c_str());
    EXPECT_EQ(missing, 0);
    char buffer[4] = {1, 2, 3, 4};
    int block = CreateMemoryBlock(4);
    for (int h : {0, -1, 257, 1000, freed}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(ReadInt(h), 0);
        EXPECT_EQ(ReadByte(h), 0);
        EXPECT_EQ(ReadShort(h), 0);
        EXPECT_EQ(ReadFloat(h), 0.0f);
        EXPECT_STREQ(ReadString(h).CStr(), "");
        EXPECT_STREQ(ReadLine(h).CStr(), "");
        EXPECT_EQ(ReadBlock(buffer, h, 0, 4), 0);
        EXPECT_EQ(ReadMemoryBlock(block, h, 0, 4), 0);
        EXPECT_EQ(FilePosition(h), 0);
        EXPECT_EQ(SeekFile(h, 2), 0);
        EXPECT_EQ(FileLength(h), 0);
        EXPECT_FALSE(EndOfFile(h));
        EXPECT_EQ(BytesLeft(h), 0);
        EXPECT_STREQ(FilePath(h).CStr(), "");
        WriteInt(h, 1);
        WriteString(h, "x");
        WriteLine(h, "x");
        WriteByte(h, 1);
        WriteShort(h, 1);
        WriteFloat(h, 1.0f);
        EXPECT_EQ(WriteBlock(buffer, h, 0, 4), 0);
        EXPECT_EQ(WriteMemoryBlock(block, h, 0, 4), 0);
        CloseFile(h);
    }
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(fs::file_size(dir_ / "f.bin"), 0u);
}

// Handles run from 1 to 256 in order. With all slots taken, every open returns 0 and creates
// nothing. Closing 100 and then 37 makes the next opens take 37 first, then 100.
TEST_F(FileStreamsTest, TableHas256SlotsAndReusesTheLowestFree) {
    WriteAll(dir_ / "one.bin", {1});
    std::vector<int> handles;
    for (int i = 0; i < 256; ++i) handles.push_back(OpenFileRead(P("one.bin").c_str()));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(handles[static_cast<std::size_t>(i)], i + 1);
    EXPECT_EQ(OpenFileRead(P("one.bin").c_str()), 0);
    EXPECT_EQ(OpenFileWrite(P("new.bin").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir_ / "new.bin"));  // a full table opens nothing
    EXPECT_EQ(OpenDirectory(dir_.string().c_str()), 0);

    CloseFile(100);
    CloseFile(37);
    EXPECT_EQ(OpenFileRead(P("one.bin").c_str()), 37);
    EXPECT_EQ(OpenFileRead(P("one.bin").c_str()), 100);
    EXPECT_EQ(OpenFileRead(P("one.bin").c_str()), 0);
}

// Length and end of file use the size recorded at open. Writing 4 bytes to a new file leaves the
// length at 0 and BytesLeft at 0 - 4.
TEST_F(FileStreamsTest, SizeIsTheLengthAtOpen) {
    int h = OpenFileWrite(P("grow.bin").c_str());
    ASSERT_NE(h, 0);
    WriteInt(h, 42);
    EXPECT_EQ(FileLength(h), 0);
    EXPECT_TRUE(EndOfFile(h));
    EXPECT_EQ(FilePosition(h), 4);
    EXPECT_EQ(BytesLeft(h), -4);
    CloseFile(h);

    h = OpenFileRead(P("grow.bin").c_str());
    EXPECT_EQ(FileLength(h), 4);
    EXPECT_FALSE(EndOfFile(h));
    EXPECT_EQ(ReadShort(h), 42);
    EXPECT_EQ(BytesLeft(h), 2);
    EXPECT_STREQ(FilePath(h).CStr(), P("grow.bin").c_str());
}

// Update, like read, needs an existing file and does not create one. A directory, or a path under
// a missing directory, cannot be opened at all.
TEST_F(FileStreamsTest, OpeningFailsForMissingFilesAndDirectories) {
    EXPECT_EQ(OpenFileRead(P("missing").c_str()), 0);
    EXPECT_EQ(OpenFileUpdate(P("missing").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_EQ(OpenFileRead(dir_.string().c_str()), 0);
    EXPECT_EQ(OpenFileWrite(dir_.string().c_str()), 0);
    EXPECT_EQ(OpenFileWrite(P("no/such/dir.bin").c_str()), 0);
}

// SeekFile returns the position after the attempt. A negative target fails and leaves it at 5. A
// target past the end is taken, and reads there give 0.
TEST_F(FileStreamsTest, SeekMovesToTheStreamsPosition) {
    WriteAll(dir_ / "ten.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    int h = OpenFileRead(P("ten.bin").c_str());
    ASSERT_NE(h, 0);
    EXPECT_EQ(SeekFile(h, 4), 4);
    EXPECT_EQ(ReadByte(h), 4);
    EXPECT_EQ(FilePosition(h), 5);
    EXPECT_EQ(SeekFile(h, -3), 5);  // a failed seek leaves the stream where it was
    EXPECT_EQ(ReadByte(h), 5);
    EXPECT_EQ(SeekFile(h, 20), 20);
    EXPECT_EQ(ReadByte(h), 0);
}

// Reading and writing share one position: the write after the first int replaces bytes 4 to 7, and
// the next read continues at byte 8.
TEST_F(FileStreamsTest, UpdateStreamReadsThenWritesInPlace) {
    WriteAll(dir_ / "u.bin", {1, 0, 0, 0, 2, 0, 0, 0, 3, 0});
    int h = OpenFileUpdate(P("u.bin").c_str());
    ASSERT_NE(h, 0);
    EXPECT_EQ(ReadInt(h), 1);
    WriteInt(h, 0x55);
    EXPECT_EQ(ReadShort(h), 3);
    CloseFile(h);
    EXPECT_EQ(ReadAll(dir_ / "u.bin"), (Bytes{1, 0, 0, 0, 0x55, 0, 0, 0, 3, 0}));
}

// The block is placed at the buffer offset, and at most count bytes are read. The call returns the
// number read: 4, then the 2 left in the file, then 0 once the file is used up or the count is
// negative.
TEST_F(FileStreamsTest, BlocksReadAndWriteAtOffsets) {
    WriteAll(dir_ / "b.bin", {10, 11, 12, 13, 14, 15});
    int h = OpenFileRead(P("b.bin").c_str());
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(ReadBlock(buffer, h, 2, 4), 4);
    EXPECT_EQ(ReadBlock(buffer, h, 6, 10), 2);
    EXPECT_EQ(ReadBlock(buffer, h, 0, 10), 0);
    EXPECT_EQ(ReadBlock(buffer, h, 0, -5), 0);
    EXPECT_EQ(FilePosition(h), 6);
    EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{0, 0, 10, 11, 12, 13, 14, 15}));
}

TEST_F(FileStreamsTest, NegativeBlockOffsetsTouchNothingBeforeTheBuffer) {
    WriteAll(dir_ / "b.bin", {10, 11, 12, 13});
    // The blocks sit inside a larger array, so a write before them would land in guard.
    std::uint8_t guard[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int in = OpenFileRead(P("b.bin").c_str());
    for (int offset : {-1, -4, INT_MIN}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(ReadBlock(guard + 4, in, offset, 2), 0);
    }
    EXPECT_EQ(FilePosition(in), 0);
    EXPECT_EQ(ReadByte(in), 10);  // nothing was consumed
    EXPECT_EQ(Bytes(guard, guard + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    int out = OpenFileWrite(P("out.bin").c_str());
    // A negative buffer offset is refused on writing too, so nothing reaches out.bin.
    EXPECT_EQ(WriteBlock(guard + 4, out, -2, 2), 0);
    EXPECT_EQ(FilePosition(out), 0);
    CloseFile(out);
    EXPECT_TRUE(ReadAll(dir_ / "out.bin").empty());
}

// The count is cut to the block size minus the offset. Offsets at or past the size, negative
// offsets and unknown block handles transfer nothing. Reading 2 bytes at offset 6 puts 01 02
// there, which reads back as the short 0x0201.
TEST_F(FileStreamsTest, MemoryBlockTransfersStayInsideTheBlock) {
    WriteAll(dir_ / "m.bin", {1, 2, 3, 4, 5, 6, 7, 8});
    int block = CreateMemoryBlock(8);
    int other = CreateMemoryBlock(8);
    int h = OpenFileRead(P("m.bin").c_str());
    EXPECT_EQ(ReadMemoryBlock(block, h, 6, 10), 2);  // cut to size - offset
    EXPECT_EQ(ReadMemoryBlock(block, h, 8, 1), 0);
    EXPECT_EQ(ReadMemoryBlock(block, h, -1, 4), 0);
    EXPECT_EQ(ReadMemoryBlock(99, h, 0, 4), 0);
    EXPECT_EQ(FilePosition(h), 2);
    EXPECT_EQ(PeekShort(block, 6), 0x0201);
    EXPECT_EQ(PeekInt(other, 0), 0);

    // PokeInt stores little-endian, so bytes 1 to 3 hold 22 33 44. The 100-byte write from offset
    // 1 is cut to the 7 bytes left in the block.
    PokeInt(block, 0, 0x44332211);
    int out = OpenFileWrite(P("out.bin").c_str());
    EXPECT_EQ(WriteMemoryBlock(block, out, 1, 100), 7);
    EXPECT_EQ(WriteMemoryBlock(block, out, 8, 1), 0);
    EXPECT_EQ(WriteMemoryBlock(0, out, 0, 1), 0);
    CloseFile(out);
    EXPECT_EQ(ReadAll(dir_ / "out.bin"), (Bytes{0x22, 0x33, 0x44, 0, 0, 1, 2}));
}

// The closed temporary file keeps its slot, so the next OpenFileWrite gets h + 1. Deleting the
// table removes every temporary file, even one still open, but leaves the ordinary plain.bin.
TEST_F(FileStreamsTest, TemporaryFilesLiveUntilTheTableIsDeleted) {
    ScopedTmpdir tmp(dir_.string());  // no trailing '/': one is added
    int h = CreateTempFile("scores.tmp");
    ASSERT_NE(h, 0);
    EXPECT_STREQ(FilePath(h).CStr(), (dir_.string() + "/scores.tmp").c_str());
    WriteInt(h, 7);
    CloseFile(h);
    EXPECT_TRUE(fs::exists(dir_ / "scores.tmp"));
    EXPECT_EQ(ReadAll(dir_ / "scores.tmp"), (Bytes{7, 0, 0, 0}));
    // Closed but kept: the slot stays taken and the handle accepts nothing.
    EXPECT_STREQ(FilePath(h).CStr(), (dir_.string() + "/scores.tmp").c_str());
    EXPECT_EQ(FilePosition(h), 0);
    EXPECT_EQ(FileLength(h), 0);
    EXPECT_EQ(SeekFile(h, 0), 0);
    WriteInt(h, 9);
    CloseFile(h);
    EXPECT_EQ(OpenFileWrite(P("plain.bin").c_str()), h + 1);

    int open = CreateTempFile("open.tmp");
    ASSERT_NE(open, 0);
    WriteString(open, "still open");
    DeleteFileTable();
    EXPECT_FALSE(fs::exists(dir_ / "scores.tmp"));
    EXPECT_FALSE(fs::exists(dir_ / "open.tmp"));
    EXPECT_TRUE(fs::exists(dir_ / "plain.bin"));
}

// With a TMPDIR that ends in a slash, the file still sits directly in dir_. Each call makes a new
// empty file whose name starts with VEM, and after the table is replaced, handles start again at
// 1.
TEST_F(FileStreamsTest, UniqueTempFilesAreNewVemFiles) {
    ScopedTmpdir tmp(dir_.string() + "/");
    int a = CreateUniqueTempFile();
    int b = CreateUniqueTempFile();
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    const std::string pathA = FilePath(a).CStr();
    const std::string pathB = FilePath(b).CStr();
    EXPECT_NE(pathA, pathB);
    for (const std::string& p : {pathA, pathB}) {
        EXPECT_EQ(fs::path(p).parent_path(), dir_);
        EXPECT_EQ(fs::path(p).filename().string().rfind("VEM", 0), 0u) << p;
        EXPECT_EQ(fs::file_size(p), 0u);
    }
    EXPECT_EQ(FileLength(a), 0);
    WriteFloat(a, 1.0f);
    CloseFile(a);
    EXPECT_EQ(fs::file_size(pathA), 4u);
    CreateFileTable();  // replacing the table deletes the old one with its files
    EXPECT_FALSE(fs::exists(pathA));
    EXPECT_FALSE(fs::exists(pathB));
    EXPECT_EQ(OpenFileWrite(P("x.bin").c_str()), 1);
}

// Without a table, every open or create returns 0 and leaves the directory empty, and handle 1
// behaves like any unused handle.
TEST_F(FileStreamsTest, WithoutATableNothingOpens) {
    ScopedTmpdir tmp(dir_.string());
    DeleteFileTable();
    DeleteFileTable();  // twice is harmless
    EXPECT_EQ(OpenFileWrite(P("w.bin").c_str()), 0);
    EXPECT_EQ(CreateTempFile("t.tmp"), 0);
    EXPECT_EQ(CreateUniqueTempFile(), 0);
    EXPECT_EQ(OpenDirectory(dir_.string().c_str()), 0);
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_EQ(ReadInt(1), 0);
    EXPECT_STREQ(FilePath(1).CStr(), "");
    CloseFile(1);
}

}  // namespace
