// The numbered-file text limit: a text cut at kMaxFileTextLength is reported to the limit log
// with the file's path; one that fits is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/core.h"

namespace fs = std::filesystem;
using namespace vemtrax;

namespace {

// Every line the limit log received. A test reads it after each call to see whether a cut was
// reported.
std::vector<std::string> g_logged;

// Installed through SetFileLimitLog; copies each reported line into g_logged as a std::string.
void Capture(const DXString& line) {
    g_logged.emplace_back(line.CStr());
}

class FileLimitsTest : public ::testing::Test {
  protected:
    // The log is installed before the table is created, and the scratch directory is emptied
    // first, so each test starts with no logged lines and no stale files.
    void SetUp() override {
        dir_ = fs::absolute("scratch_file_limits");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        g_logged.clear();
        SetFileLimitLog(&Capture);
        CreateFileTable();
    }
    void TearDown() override {
        DeleteFileTable();
        SetFileLimitLog(nullptr);
        fs::remove_all(dir_);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path dir_;
};

// The file holds a fitting and an overlong NUL-ended text, then a fitting and an overlong line.
// Only the two 1024-character items are reported, each once, with the reader's name. The line
// after the second cut still reads as "end", so the rest of the long line was skipped.
TEST_F(FileLimitsTest, OnlyTextsOverTheLimitAreReportedWithThePath) {
    static_assert(kMaxFileTextLength == 1023);
    const std::string fits(1023, 'a');
    const std::string over(1024, 'b');
    const std::string path =
        Write("HI.DAT", fits + std::string(1, '\0') + over + std::string(1, '\0') + fits + "\n" +
                            over + "\r\nend");
    const int h = OpenFileRead(DXString(path.c_str()));
    ASSERT_NE(h, 0);
    EXPECT_EQ(ReadString(h).Length(), 1023);
    EXPECT_TRUE(g_logged.empty());
    EXPECT_EQ(std::string(ReadString(h).CStr()), std::string(1023, 'b'));
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0], "ReadString : text longer than 1023 characters cut in " + path);
    EXPECT_EQ(ReadLine(h).Length(), 1023);
    EXPECT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(ReadLine(h).Length(), 1023);
    ASSERT_EQ(g_logged.size(), 2u);
    EXPECT_EQ(g_logged[1], "ReadLine : text longer than 1023 characters cut in " + path);
    EXPECT_STREQ(ReadLine(h).CStr(), "end");
}

// With no log installed, a 5000-character line is still cut to 1023, and the read moves to the end
// of the file.
TEST_F(FileLimitsTest, WithoutALogTheCutIsSilent) {
    SetFileLimitLog(nullptr);
    const std::string path = Write("long.txt", std::string(5000, 'c'));
    const int h = OpenFileRead(DXString(path.c_str()));
    EXPECT_EQ(ReadLine(h).Length(), 1023);
    EXPECT_TRUE(EndOfFile(h));
    EXPECT_TRUE(g_logged.empty());
}

}  // namespace
