#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/shell/debug_log.h"

namespace fs = std::filesystem;
using namespace vemtrax;

namespace {

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log is process-wide state that starts closed, so each case runs in a fresh copy of this
// program (a "threadsafe" death test re-executes the binary) and works in its own directory.
class DebugLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::absolute(fs::path("scratch_log_") += info->name());
        // The re-executed child runs this too, so it must not undo what a test prepared.
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!::testing::Test::HasFailure()) fs::remove_all(dir_);
    }

    // Runs body in a fresh process inside the scratch directory; it must exit with code 0.
    template <typename Body>
    void InFreshProcess(Body body) {
        EXPECT_EXIT(
            {
                if (chdir(dir_.c_str()) != 0) std::_Exit(10);
                body();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }

    fs::path dir_;
};

TEST_F(DebugLogTest, FirstLineOfARunReplacesTheOldLog) {
    {
        std::ofstream old(dir_ / "debug.log");
        old << "from an earlier run\n";
    }
    InFreshProcess([] {
        DebugLog("first");
        DebugLog("100% done %s %n %d");
        DebugLog("");
    });
    EXPECT_EQ(ReadText(dir_ / "debug.log"), "first\n100% done %s %n %d\n\n");
}

TEST_F(DebugLogTest, EachLineIsOnDiskWhenTheCallReturns) {
    InFreshProcess([] {
        DebugLog("one");
        if (ReadText("debug.log") != "one\n") std::_Exit(2);
        DebugLog("two");
        if (ReadText("debug.log") != "one\ntwo\n") std::_Exit(3);
        // Dies without any stream teardown: nothing may be left in a buffer.
        std::_Exit(0);
    });
}

TEST_F(DebugLogTest, ALineAfterCloseIsAppended) {
    InFreshProcess([] {
        DebugLog("before");
        CloseDebugLog();
        CloseDebugLog();  // twice is harmless
        DebugLog("after");
        CloseDebugLog();
    });
    EXPECT_EQ(ReadText(dir_ / "debug.log"), "before\nafter\n");
}

TEST_F(DebugLogTest, ClosingBeforeAnyLineStillCreatesTheLogAnewLater) {
    {
        std::ofstream old(dir_ / "debug.log");
        old << "stale\n";
    }
    InFreshProcess([] {
        CloseDebugLog();
        DebugLog("fresh");
    });
    EXPECT_EQ(ReadText(dir_ / "debug.log"), "fresh\n");
}

TEST_F(DebugLogTest, ALogThatCannotBeCreatedDropsLinesAndTriesAgain) {
    // A directory named debug.log cannot be opened as a file, even by root.
    fs::create_directories(dir_ / "blocked" / "debug.log");
    fs::create_directories(dir_ / "open");
    InFreshProcess([] {
        if (chdir("blocked") != 0) std::_Exit(11);
        DebugLog("lost");
        if (chdir("../open") != 0) std::_Exit(12);
        DebugLog("kept");
    });
    EXPECT_TRUE(fs::is_directory(dir_ / "blocked" / "debug.log"));
    EXPECT_EQ(ReadText(dir_ / "open" / "debug.log"), "kept\n");
}

}  // namespace
