// The highscore table: HI.DAT read and written byte for byte, the insertion rules of the name
// entry, and the table screen.
#include <gtest/gtest.h>

#include <string>

#include "replay.h"

namespace vantorix::test {
namespace {

using Entries = std::vector<std::pair<std::string, std::int32_t>>;

// Copies the first kHighscoreCount pairs into the game's table by index, so entries must hold at
// least that many.
void SetTable(const Entries& entries) {
    for (int i = 0; i < kHighscoreCount; ++i) {
        Game().table[i].name = entries[i].first.c_str();
        Game().table[i].score = entries[i].second;
    }
}

// Reads every table slot back in order as name and score pairs, so a whole table can be compared
// in one EXPECT_EQ against an Entries list.
Entries TableEntries() {
    Entries out;
    for (const HighscoreEntry& entry : Game().table)
        out.emplace_back(entry.name.CStr(), entry.score);
    return out;
}

// Each insert at its rank is followed by dropping the last element, so the list keeps its length
// and the lowest entry falls off. Insertions apply in the given order, so a later rank counts
// positions after the earlier ones. For example, With(Descending(), {{1, {"q", 115}}}) puts q
// between a (120) and b (110) and drops l (10).
Entries With(Entries entries, const std::vector<std::pair<int, std::pair<std::string, int>>>& at) {
    for (const auto& [rank, entry] : at) {
        entries.insert(entries.begin() + rank, entry);
        entries.pop_back();
    }
    return entries;
}

// Names a, b, c… with scores 120, 110, … down to 10. Each score is distinct, so where a new score
// lands is fixed: 115 goes to rank 1 and 15 to rank 11.
Entries Descending() {
    Entries out;
    for (int i = 0; i < kHighscoreCount; ++i) {
        out.emplace_back(std::string(1, static_cast<char>('a' + i)), 120 - 10 * i);
    }
    return out;
}

class HighscoreTest : public GameTest {};

TEST_F(HighscoreTest, NameEntryInsertsByRankAndRewritesTheFile) {
    // A player with no points, or with a score only equal to the lowest entry, does not enter;
    // that is why player 1's 10 against Descending() types nothing. Letters are pressed without
    // Shift and arrive lowercase. Names longer than 15 letters are cut to 15. Equal scores go
    // below the ones already in the table.
    const struct Case {
        const char* name;
        Entries before;
        int mode;
        int score0, score1;
        std::vector<std::string> typed;  // per player that enters, letters typed
        int ending;                      // 0 Enter, 1 Escape, 2 a close request
        Entries after;
    } cases[] = {
        {"no points never enter", DefaultEntries(), 1, 0, 0, {}, 0, DefaultEntries()},
        {"equal scores go below",
         With(DefaultEntries(), {{0, {"a", 50}}, {1, {"b", 30}}}),
         1,
         30,
         0,
         {"C"},
         0,
         With(DefaultEntries(), {{0, {"a", 50}}, {1, {"b", 30}}, {2, {"c", 30}}})},
        {"two players in order",
         DefaultEntries(),
         2,
         70,
         70,
         {"P", "Q"},
         0,
         With(DefaultEntries(), {{0, {"p", 70}}, {1, {"q", 70}}})},
        {"player 2 above player 1",
         DefaultEntries(),
         2,
         20,
         90,
         {"P", "Q"},
         0,
         With(DefaultEntries(), {{0, {"q", 90}}, {1, {"p", 20}}})},
        {"only player 2 enters",
         Descending(),
         2,
         10,
         115,
         {"Q"},
         0,
         With(Descending(), {{1, {"q", 115}}})},
        {"the twelfth drops out",
         Descending(),
         1,
         15,
         0,
         {"M"},
         0,
         With(Descending(), {{11, {"m", 15}}})},
        {"empty name", DefaultEntries(), 1, 5, 0, {""}, 0, With(DefaultEntries(), {{0, {"", 5}}})},
        {"at most 15 characters",
         DefaultEntries(),
         1,
         5,
         0,
         {"ABCDEFGHIJKLMNOPQ"},
         0,
         With(DefaultEntries(), {{0, {"abcdefghijklmno", 5}}})},
        {"escape keeps what was typed",
         DefaultEntries(),
         1,
         5,
         0,
         {"AB"},
         true,
         With(DefaultEntries(), {{0, {"ab", 5}}})},
    };
    OpenGameWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no file at the start, the byte check at the end can only pass on what the name
        // entry wrote.
        std::filesystem::remove("HI.DAT");
        SetTable(c.before);
        Game().score = {c.score0, c.score1};
        Replay r;
        // For each entering player, one step per letter, then a step that checks the name entry
        // screen is still up and ends that name. Players who do not qualify get no steps, so typed
        // lists only those who enter.
        for (const std::string& name : c.typed) {
            for (char letter : name) r.Then([letter](Replay& r) { r.Press(letter); });
            r.Then([&c](Replay& r) {
                if (r.CurrentScreen() != Screen::NameEntry) r.Fail("name entry screen");
                if (c.ending == 2) {
                    // A close request ends the entry through the window, not through a key.
                    PostWindowMessage(GetMainWindow(), WM_CLOSE, 0, 0);
                } else {
                    r.Press(c.ending == 1 ? kEscape : kEnter);
                }
            });
        }
        // The queued steps run frame by frame while EnterHighscores runs with this number of
        // players.
        r.Run([&c] { EnterHighscores(c.mode); });
        EXPECT_EQ(r.failure, "");
        // Every queued step has been consumed, so every name was entered.
        EXPECT_TRUE(r.Done());
        EXPECT_EQ(TableEntries(), c.after);
        // After each entry the file on disk holds exactly the serialised form of the expected
        // table.
        EXPECT_EQ(ReadBytes("HI.DAT"), TableBytes(c.after));
    }
    // The serialised form of the default table is 108 bytes long.
    EXPECT_EQ(TableBytes(DefaultEntries()).size(), 108u);
}

TEST_F(HighscoreTest, FileIsReadEntryByEntryAndShortFilesGiveEmptyEntries) {
    const Entries full = With(DefaultEntries(), {{0, {"ann", 70}}, {1, {"", 50}}, {2, {"x", -3}}});
    std::vector<std::uint8_t> shortFile = TableBytes({{"ann", 70}, {"bo", 50}});
    // Two whole entries, then two stray bytes that begin a third entry's name and end the file
    // there.
    shortFile.insert(shortFile.end(), {'c', 'a'});
    Entries shortEntries(kHighscoreCount, {"", 0});
    shortEntries[0] = {"ann", 70};
    shortEntries[1] = {"bo", 50};
    // The cut-off entry keeps its two letters with score 0, and every entry after it is empty.
    shortEntries[2] = {"ca", 0};
    const struct {
        const char* name;
        bool present;
        std::vector<std::uint8_t> bytes;
        Entries expected;
    } cases[] = {
        {"missing", 0, {}, DefaultEntries()},
        {"full", true, TableBytes(full), full},
        {"short", true, shortFile, shortEntries},
        {"empty", true, {}, Entries(kHighscoreCount, {"", 0})},
    };
    OpenGameWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all is used because the last check leaves a directory under this name.
        std::filesystem::remove_all("HI.DAT");
        // A present file with no bytes yields twelve empty entries, not the defaults that a
        // missing file gives.
        if (c.present) WriteBytes("HI.DAT", c.bytes);
        LoadGameAssets();
        LoadHighscores();
        EXPECT_EQ(TableEntries(), c.expected);
    }
    // A directory in the way cannot be read: the defaults stay.
    std::filesystem::remove_all("HI.DAT");
    std::filesystem::create_directory("HI.DAT");
    LoadGameAssets();
    LoadHighscores();
    EXPECT_EQ(TableEntries(), DefaultEntries());
}

TEST_F(HighscoreTest, TableScreenShowsCentredRowsFadingBetweenYellowAndRed) {
    OpenGameWindow();
    const Entries table = With(DefaultEntries(), {{0, {"Xa 7", 60}}, {1, {"", 5}}});
    SetTable(table);
    Replay r;
    std::vector<int> greens;
    std::vector<std::uint32_t> firstFrame;
    // Each frame records the green byte of the first pixel in the first row's band whose red byte
    // is 255, or -1 if none is found. The table rows are drawn with full red, so this tracks the
    // rows' fading colour.
    r.everyFrame = [&](Replay& r) {
        if (firstFrame.empty()) firstFrame = r.Pixels();
        int green = -1;
        for (int y = 110; y < 126 && green < 0; ++y) {
            for (int x = 200; x < 440; ++x) {
                const std::uint32_t p = r.Pixel(x, y);
                if ((p >> 16 & 0xFF) == 255) {
                    green = static_cast<int>(p >> 8 & 0xFF);
                    break;
                }
            }
        }
        greens.push_back(green);
    };
    // Pressing a key on frame 173 makes it the last frame drawn, so greens holds frames 1 to 173.
    r.When([](Replay& r) { return r.frame() == 173; }, [](Replay& r) { r.Press('Q'); });
    r.Run([] { ShowHighscores(); });
    EXPECT_EQ(r.failure, "");
    ASSERT_EQ(greens.size(), 173u);
    const struct {
        int frame, green;
    } steps[] = {{1, 252}, {2, 249},   {3, 246},   {84, 3},    {85, 0},   {86, 0},
                 {87, 3},  {170, 252}, {171, 255}, {172, 255}, {173, 252}};
    for (const auto& s : steps) EXPECT_EQ(greens[s.frame - 1], s.green) << s.frame;

    // The first frame is exactly the title and the twelve rows, each centred on its own.
    UpdateFrame();
    ClearScreen();
    SetDrawColor(0, 255, 0, 255);
    DrawString(320, 70, "TOP 12", true, false);
    SetDrawColor(255, 252, 0, 255);
    const char* const rows[kHighscoreCount] = {
        "1. Xa 7....................60", "2. ....................5",
        "3. None....................0",  "4. None....................0",
        "5. None....................0",  "6. None....................0",
        "7. None....................0",  "8. None....................0",
        "9. None....................0",  "10. None....................0",
        "11. None....................0", "12. None....................0",
    };
    for (int i = 0; i < kHighscoreCount; ++i) DrawString(320, 110 + 20 * i, rows[i], true, false);
    const std::vector<std::uint32_t> expected = ReadBackBufferPixels(GetDevice());
    EndFrame();
    ASSERT_EQ(expected.size(), 640u * 480u);
    ASSERT_EQ(firstFrame.size(), expected.size());
    // The whole 640 × 480 buffer must match pixel for pixel.
    EXPECT_TRUE(firstFrame == expected);
}

}  // namespace
}  // namespace vantorix::test
