/*
 * Checks the engine's file-system calls from core.h against a fresh scratch directory for each
 * test: file kinds, named path keys, working-directory changes, sizes, making and removing
 * directories, copying, erasing, directory listings held in the shared handle table, and program
 * launch. FileSystemTest's SetUp creates the file table and a directory named after the running
 * test. Its TearDown deletes the table, returns to the starting working directory and removes the
 * scratch tree, so handles left open or a changed directory do not reach the next test. ScopedEnv
 * sets or clears one environment variable for a scope and then restores it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/core.h"

namespace fs = std::filesystem;
using namespace vemtrax;

namespace {

// Truncating means an existing file is replaced rather than appended to. Binary mode writes the
// bytes unchanged.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file byte for byte. A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets or clears one environment variable for its lifetime. A null value unsets it. The destructor
// restores the earlier value, or unsets the variable if it had none, so a ScopedEnv made inside a
// loop resets the variable after each iteration.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer getenv returns may not
        // stay valid after the environment changes.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

class FileSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home_ = fs::current_path();
        // The path is absolute so it still names the same place after a test changes the working
        // directory. The test's name keeps each test's files apart.
        dir_ = fs::absolute(fs::path("scratch_fs_") += info->name());
        // Clears anything left behind by an earlier run that ended without TearDown.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Handle calls such as OpenDirectory and OpenFileRead work through this table, so it is
        // created before any test body runs.
        CreateFileTable();
    }
    void TearDown() override {
        DeleteFileTable();
        // The working directory is restored before the tree is removed, so a test that moved into
        // dir_ does not delete the directory it is standing in.
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    std::string P(const std::string& name) const { return (dir_ / name).string(); }

    std::vector<std::string> List(int handle) {
        std::vector<std::string> names;
        // Collects names until the empty string that marks the end. The cap of 1000 ends the loop
        // if a listing never returns empty.
        for (int guard = 0; guard < 1000; ++guard) {
            std::string name = NextFileName(handle).CStr();
            if (name.empty()) break;
            names.push_back(name);
        }
        return names;
    }

    fs::path home_;
    fs::path dir_;
};

// Expected kinds: 0 for nothing, 1 for a file, 2 for a directory. A dangling symlink counts as
// nothing, and a trailing separator still names the directory.
TEST_F(FileSystemTest, FileKindTellsNothingFileAndDirectory) {
    WriteText(dir_ / "file.txt", "x");
    fs::create_directory(dir_ / "sub");
    fs::create_symlink(dir_ / "gone", dir_ / "dangling");
    struct Case {
        std::string path;
        int kind;
    };
    for (const Case& c : std::vector<Case>{{P("missing"), 0},
                                           {P("file.txt"), 1},
                                           {P("sub"), 2},
                                           {P("sub/"), 2},
                                           {P("dangling"), 0},
                                           {"", 0}}) {
        EXPECT_EQ(FileKind(c.path.c_str()), c.kind) << c.path;
    }
}

TEST_F(FileSystemTest, PathKeysAreExactAndCaseSensitive) {
    ScopedEnv tmp("TMPDIR", "/var/tmp");
    struct Case {
        const char* key;
        const char* expected;
    };
    // Keys must match exactly. A different case, a trailing space, an empty key or an unknown key
    // all give an empty string.
    for (const Case& c : std::vector<Case>{{"tempdir", "/var/tmp/"},
                                           {"systemdir", "/usr/lib"},
                                           {"windowsdir", "/usr"},
                                           {"Tempdir", ""},
                                           {"APPDIR", ""},
                                           {"tempdir ", ""},
                                           {"", ""},
                                           {"homedir", ""}}) {
        EXPECT_STREQ(ResolvePathKey(c.key).CStr(), c.expected) << c.key;
    }
    // The fixed system paths are also checked to exist as directories on the host.
    EXPECT_EQ(FileKind(ResolvePathKey("systemdir")), 2);
    EXPECT_EQ(FileKind(ResolvePathKey("windowsdir")), 2);
}

TEST_F(FileSystemTest, TempdirFollowsTmpdirAndEndsInASeparator) {
    struct Case {
        const char* tmpdir;
        const char* expected;
    };
    // Unset and empty TMPDIR both fall back to /tmp/. A separator is added only when one is
    // missing, and a relative value stays relative.
    for (const Case& c : std::vector<Case>{{nullptr, "/tmp/"},
                                           {"", "/tmp/"},
                                           {"/scratch/t", "/scratch/t/"},
                                           {"/scratch/t/", "/scratch/t/"},
                                           {"rel", "rel/"}}) {
        ScopedEnv tmp("TMPDIR", c.tmpdir);
        EXPECT_STREQ(ResolvePathKey("tempdir").CStr(), c.expected)
            << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

TEST_F(FileSystemTest, AppdirIsTheCurrentDirectoryAndFollowsChanges) {
    EXPECT_STREQ(ResolvePathKey("appdir").CStr(), CurrentDirectory().CStr());
    EXPECT_EQ(std::string(CurrentDirectory().CStr()), home_.string());
    // A nonzero result means the change succeeded. The failed change at 147 leaves the working
    // directory where it was.
    EXPECT_NE(ChangeDirectory(dir_.string().c_str()), 0);
    EXPECT_EQ(std::string(ResolvePathKey("appdir").CStr()), dir_.string());
    EXPECT_EQ(fs::current_path(), dir_);
    EXPECT_EQ(ChangeDirectory(P("missing").c_str()), 0);
    EXPECT_EQ(fs::current_path(), dir_);
    // Relative paths now resolve against the new directory.
    WriteText(dir_ / "here.txt", "abc");
    // A bare name resolves against the new working directory and finds the 3-byte file.
    EXPECT_EQ(FileSize("here.txt"), 3);
}

TEST_F(FileSystemTest, FileSizeByName) {
    WriteText(dir_ / "five.bin", "12345");
    WriteText(dir_ / "empty.bin", "");
    EXPECT_EQ(FileSize(P("five.bin").c_str()), 5);
    EXPECT_EQ(FileSize(P("empty.bin").c_str()), 0);
    EXPECT_EQ(FileSize(P("missing.bin").c_str()), 0);
    // A directory reports size 0, the same as a missing file.
    EXPECT_EQ(FileSize(dir_.string().c_str()), 0);
}

TEST_F(FileSystemTest, DirectoriesAreMadeAndRemovedOneLevelAtATime) {
    EXPECT_NE(MakeDirectory(P("a").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir_ / "a"));
    EXPECT_EQ(MakeDirectory(P("a").c_str()), 0);    // exists
    // MakeDirectory does not create missing parents, so nothing named x appears.
    EXPECT_EQ(MakeDirectory(P("x/y").c_str()), 0);  // parent missing
    EXPECT_FALSE(fs::exists(dir_ / "x"));
    WriteText(dir_ / "a" / "f", "1");
    EXPECT_EQ(DeleteDirectory(P("a").c_str()), 0);  // not empty
    EXPECT_TRUE(fs::exists(dir_ / "a" / "f"));
    // DeleteDirectory refuses a regular file.
    EXPECT_EQ(DeleteDirectory(P("a/f").c_str()), 0);  // a file
    EraseFile(P("a/f").c_str());
    EXPECT_NE(DeleteDirectory(P("a").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir_ / "a"));
    EXPECT_EQ(DeleteDirectory(P("a").c_str()), 0);  // gone
}

TEST_F(FileSystemTest, CopyReplacesTheDestination) {
    WriteText(dir_ / "src.txt", "new");
    WriteText(dir_ / "dst.txt", "old and longer");
    EXPECT_NE(CopyFileTo(P("src.txt").c_str(), P("dst.txt").c_str()), 0);
    EXPECT_EQ(ReadText(dir_ / "dst.txt"), "new");
    EXPECT_NE(CopyFileTo(P("src.txt").c_str(), P("fresh.txt").c_str()), 0);
    EXPECT_EQ(ReadText(dir_ / "fresh.txt"), "new");

    EXPECT_EQ(CopyFileTo(P("missing").c_str(), P("dst.txt").c_str()), 0);
    EXPECT_EQ(ReadText(dir_ / "dst.txt"), "new");
    // Copying a file onto itself fails and leaves the source's contents untouched.
    EXPECT_EQ(CopyFileTo(P("src.txt").c_str(), P("src.txt").c_str()), 0);
    EXPECT_EQ(ReadText(dir_ / "src.txt"), "new");  // not truncated by copying onto itself
    fs::create_directory(dir_ / "sub");
    // A directory is refused both as the destination and as the source.
    EXPECT_EQ(CopyFileTo(P("src.txt").c_str(), P("sub").c_str()), 0);
    EXPECT_EQ(CopyFileTo(P("sub").c_str(), P("d2").c_str()), 0);
}

TEST_F(FileSystemTest, EraseFileDeletesFilesOnly) {
    WriteText(dir_ / "f.txt", "x");
    fs::create_directory(dir_ / "sub");
    EraseFile(P("f.txt").c_str());
    // Erasing a name that is already gone reports nothing. Erasing a directory leaves it in place.
    EraseFile(P("f.txt").c_str());  // already gone: nothing reported
    EraseFile(P("sub").c_str());
    EXPECT_FALSE(fs::exists(dir_ / "f.txt"));
    EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
}

TEST_F(FileSystemTest, ListingOfAnEmptyDirectoryGivesTheDotEntries) {
    fs::create_directory(dir_ / "empty");
    int h = OpenDirectory(P("empty").c_str());
    ASSERT_NE(h, 0);
    EXPECT_STREQ(NextFileName(h).CStr(), ".");
    EXPECT_STREQ(NextFileName(h).CStr(), "..");
    // After "." and ".." the listing returns empty, and it keeps returning empty. A closed handle
    // also returns empty.
    EXPECT_STREQ(NextFileName(h).CStr(), "");
    EXPECT_STREQ(NextFileName(h).CStr(), "");  // and stays at the end
    CloseDirectory(h);
    EXPECT_STREQ(NextFileName(h).CStr(), "");
}

TEST_F(FileSystemTest, ListingGivesEveryEntryByBareName) {
    WriteText(dir_ / "a.txt", "1");
    WriteText(dir_ / ".hidden", "2");
    fs::create_directory(dir_ / "sub");
    WriteText(dir_ / "sub" / "inner", "3");
    int h = OpenDirectory(dir_.string().c_str());
    ASSERT_NE(h, 0);
    // A listing is a table entry of its own kind: no stream, size 0, the directory's path.
    EXPECT_EQ(FileLength(h), 0);
    EXPECT_EQ(BytesLeft(h), 0);
    EXPECT_EQ(ReadInt(h), 0);
    EXPECT_STREQ(FilePath(h).CStr(), dir_.string().c_str());

    std::vector<std::string> names = List(h);
    // Only the two dot entries have a fixed position. The other names come in no set order, so the
    // list is sorted before comparing. Hidden names are included.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], ".");
    EXPECT_EQ(names[1], "..");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".hidden", "a.txt", "sub"}));

    // A trailing separator lists the same directory.
    int again = OpenDirectory((dir_.string() + "/").c_str());
    EXPECT_EQ(List(again).size(), 5u);
}

TEST_F(FileSystemTest, OpenDirectoryAcceptsOnlyExistingDirectories) {
    WriteText(dir_ / "file.txt", "x");
    EXPECT_EQ(OpenDirectory(P("file.txt").c_str()), 0);
    EXPECT_EQ(OpenDirectory(P("missing").c_str()), 0);
    EXPECT_EQ(OpenDirectory(""), 0);
}

TEST_F(FileSystemTest, ListingAndFileHandlesDoNotMix) {
    WriteText(dir_ / "data.bin", "ABCD");
    int file = OpenFileRead(P("data.bin").c_str());
    int listing = OpenDirectory(dir_.string().c_str());
    ASSERT_NE(file, 0);
    ASSERT_NE(listing, 0);
    // A file handle gives no names, and CloseDirectory on it does nothing, so reading from the
    // file still works.
    EXPECT_STREQ(NextFileName(file).CStr(), "");
    CloseDirectory(file);  // ignored: the file stays open
    EXPECT_EQ(ReadByte(file), 'A');
    // Zero, negative, out-of-range and unused handles also give no names, and closing them has no
    // effect.
    for (int h : {0, -1, 257, 99}) {
        EXPECT_STREQ(NextFileName(h).CStr(), "");
        CloseDirectory(h);
    }
    CloseDirectory(listing);
    // Closing the listing frees its slot, and the next open takes the same handle.
    EXPECT_EQ(OpenDirectory(dir_.string().c_str()), listing);  // slot freed and reused
    CloseFile(listing);  // closing a listing as a file frees it too
    // CloseFile frees a listing's slot as well, so the next file open gets that handle.
    EXPECT_EQ(OpenFileRead(P("data.bin").c_str()), listing);
}

// A directory removed after opening but before the first read yields no entries at all, not even
// the dot entries.
TEST_F(FileSystemTest, ListingOfADirectoryRemovedBeforeTheFirstReadIsEmpty) {
    fs::create_directory(dir_ / "doomed");
    int h = OpenDirectory(P("doomed").c_str());
    ASSERT_NE(h, 0);
    fs::remove(dir_ / "doomed");
    EXPECT_STREQ(NextFileName(h).CStr(), "");
    EXPECT_STREQ(NextFileName(h).CStr(), "");
}

TEST_F(FileSystemTest, TableDeletionEndsOpenSearches) {
    fs::create_directory(dir_ / "d");
    int h = OpenDirectory(P("d").c_str());
    EXPECT_STREQ(NextFileName(h).CStr(), ".");
    // Deleting the table ends the open search. Creating a new table does not bring the old handle
    // back.
    DeleteFileTable();
    EXPECT_STREQ(NextFileName(h).CStr(), "");
    CreateFileTable();
    EXPECT_STREQ(NextFileName(h).CStr(), "");
}

TEST_F(FileSystemTest, RunProgramOfSomethingThatCannotStartReturnsMinusOne) {
    WriteText(dir_ / "plain.txt", "not a program");
    // Each call returns -1 because the target cannot start, and the calling process keeps running.
    EXPECT_EQ(RunProgram(P("missing").c_str()), -1);
    EXPECT_EQ(RunProgram(P("plain.txt").c_str()), -1);
    EXPECT_EQ(RunProgram(dir_.string().c_str()), -1);
}

TEST_F(FileSystemTest, RunProgramReplacesTheProcessWithItsPathAsOnlyArgument) {
    const fs::path script = dir_ / "prog.sh";
    const fs::path out = dir_ / "out.txt";
    // The script writes its argument count and $0, then exits with 7. So "0:" followed by the path
    // shows it received its path as $0 and no other arguments.
    WriteText(script, "#!/bin/sh\necho \"$#:$0\" > '" + out.string() + "'\nexit 7\n");
    fs::permissions(script, fs::perms::owner_all);
    const fs::path pending = dir_ / "pending.bin";

    // The test forks because a successful RunProgram replaces the calling process. _exit(99) runs
    // only if the replacement fails, so an exit status of 7 proves the script took over.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Output still buffered in a C stream must reach the file before the exec.
        int h = OpenFileWrite(pending.string().c_str());
        WriteString(h, "kept");
        RunProgram(script.string().c_str());
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);  // the script's own exit code, not 99
    EXPECT_EQ(ReadText(out), "0:" + script.string() + "\n");
    // The expected content is five bytes, the four letters plus a zero byte. This shows
    // WriteString's output, terminator included, reached the file before the exec.
    EXPECT_EQ(ReadText(pending), std::string("kept", 5));
}

}  // namespace
