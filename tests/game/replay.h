// Whole Vantorix sessions replayed in the test process: the game runs on a driven clock in a
// scratch directory, and a script acts at every presented frame by posting key messages, reading
// the frame's pixels back from the device, and watching the game state.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/device_internal.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/images_internal.h"
#include "engine/input/input.h"
#include "engine/shell/app.h"
#include "engine/shell/shell.h"
#include "engine/shell/window.h"
#include "game/game_state.h"
#include "platform/clock/clock.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/recording_device.h"
#include "platform/window/window.h"

namespace vantorix::test {

using namespace vemtrax;

// Key codes.
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kShift = 16;
constexpr std::uint8_t kUp = 38;
constexpr std::uint8_t kDown = 40;
constexpr std::uint8_t kLeft = 37;
constexpr std::uint8_t kRight = 39;

// Colours the game draws, as read back.
constexpr std::uint32_t kOrangeBar = 0xFFFA800Cu;
constexpr std::uint32_t kPlayGreen = 0xFF007500u;
constexpr std::uint32_t kMenuRed = 0xFFFF0000u;
constexpr std::uint32_t kTitleGreen = 0xFF00FF00u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Runs a function at every Present of the device, before the frame is shown.
inline std::function<void()>& PresentHook() {
    static std::function<void()> hook;
    return hook;
}

class HookDevice final : public RecordingDevice {
  public:
    explicit HookDevice(IDirect3DDevice9* real) : RecordingDevice(real) { setRecording(false); }
    HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) override {
        if (PresentHook()) PresentHook()();
        return RecordingDevice::Present(source, dest, window, dirty);
    }
};

inline platform::ManualTimeSource& TestClock() {
    static platform::ManualTimeSource clock;
    return clock;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// HI.DAT's bytes for a table: each name, a 0 byte, the score in four little-endian bytes.
inline std::vector<std::uint8_t> TableBytes(
    const std::vector<std::pair<std::string, std::int32_t>>& entries) {
    std::vector<std::uint8_t> out;
    for (const auto& [name, score] : entries) {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(score) >> (8 * i)));
        }
    }
    return out;
}

inline std::vector<std::pair<std::string, std::int32_t>> DefaultEntries() {
    return std::vector<std::pair<std::string, std::int32_t>>(kHighscoreCount, {"None", 0});
}

// Each test runs in its own scratch directory holding a copy of the sheet, on the driven clock,
// with every device wrapped so that presented frames reach the script.
class GameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VEMTRAX_NO_MESSAGE_BOX", "1", 1);
        SetDeviceWrapperFactory(
            [](IDirect3DDevice9* real) -> IDirect3DDevice9* { return new HookDevice(real); });
        platform::SetTimeSource(&TestClock());
        SetClock(1'000);
        previous_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorix_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::copy_file(std::string(VANTORIX_DATA_DIR) + "/razizo.bmp",
                                   dir_ / "razizo.bmp");
        std::filesystem::current_path(dir_);
        Game() = GameState{};
    }

    void TearDown() override {
        PresentHook() = nullptr;
        if (GetMainWindow() != nullptr && Game().sheet != 0 && IsValidImage(Game().sheet)) {
            FreeImage(Game().sheet);
        }
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }

    // Puts the clock at the given millisecond tick (the game seeds its numbers from it) with a
    // small step per read, so that waits on the clock always end.
    static void SetClock(std::int64_t milliseconds) {
        TestClock().SetNowNanoseconds(milliseconds * 1'000'000);
        TestClock().SetStepPerRead(100'000);
        RestoreTimerInitialState();
    }

    // For tests that call game functions directly: a 640 x 480 window as the game opens it, and
    // the game's assets.
    static void OpenGameWindow() {
        if (GetMainWindow() == nullptr) SetGraphicMode(640, 480, 32, 2, 0);
        UpdateFrame();
        ClearKeys();
        LoadGameAssets();
    }

    static void Post(std::uint8_t key, bool down = true) {
        PostWindowMessage(GetMainWindow(), down ? WM_KEYDOWN : WM_KEYUP, key, 1);
    }

    static bool Exists(const char* name) { return std::filesystem::exists(name); }

    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

enum class Screen { Menu, Table, Board, NameEntry };

// A script of steps, each taken at the first frame whose condition holds (one step a frame), and
// an observer that sees every frame.
class Replay {
  public:
    using Condition = std::function<bool(Replay&)>;
    using Action = std::function<void(Replay&)>;

    // Time the clock moves on at each presented frame: a countdown takes six frames, and a play
    // tick never waits.
    std::int64_t frameAdvanceMs = 500;
    // A replay that has not ended by then presses Escape until the program ends, and fails.
    int frameLimit = 6000;
    Action everyFrame;
    std::string failure;

    void When(Condition condition, Action action) {
        steps_.emplace_back(std::move(condition), std::move(action));
    }
    void Then(Action action) {
        When([](Replay&) { return true; }, std::move(action));
    }
    void OnScreen(Screen screen, Action action) {
        When([screen](Replay& r) { return r.CurrentScreen() == screen; }, std::move(action));
    }
    bool Done() const { return steps_.empty(); }

    // Runs the whole program, as its entry does.
    void RunProgram() {
        static const bool registered = (RegisterEngineModules(), true);
        (void)registered;
        Run([] {
            char line[] = "";
            WinMain(GetModuleHandleA(nullptr), nullptr, line, SW_SHOWNORMAL);
        });
    }

    void Run(const std::function<void()>& body) {
        PresentHook() = [this] { OnPresent(); };
        body();
        PresentHook() = nullptr;
        if (failure.empty() && !steps_.empty()) {
            failure = "script ended with " + std::to_string(steps_.size()) + " steps left";
        }
    }

    // Keys: a press goes down now and up at the next frame, so the game sees it once.
    void Press(std::uint8_t key) {
        PostWindowMessage(GetMainWindow(), WM_KEYDOWN, key, 1);
        pendingUps_.push_back(key);
    }
    void Hold(std::uint8_t key) { PostWindowMessage(GetMainWindow(), WM_KEYDOWN, key, 1); }
    void Release(std::uint8_t key) { PostWindowMessage(GetMainWindow(), WM_KEYUP, key, 1); }

    int frame() const { return frame_; }
    bool NewBoard() const { return newBoard_; }

    const std::vector<std::uint32_t>& Pixels() {
        if (pixels_.empty()) pixels_ = ReadBackBufferPixels(GetDevice());
        return pixels_;
    }
    std::uint32_t Pixel(int x, int y) {
        const auto& p = Pixels();
        return p.size() == 640u * 480u ? p[static_cast<std::size_t>(y) * 640 + x] : 0;
    }
    // True when some pixel of the rectangle has the colour.
    bool AnyPixel(int x0, int y0, int x1, int y1, std::uint32_t colour) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (Pixel(x, y) == colour) return true;
            }
        }
        return false;
    }

    Screen CurrentScreen() {
        if (Pixel(320, 2) == kOrangeBar) return Screen::Board;
        if (Pixel(2, 2) == kPlayGreen) return Screen::NameEntry;
        if (AnyPixel(280, 68, 360, 86, kTitleGreen)) return Screen::Table;
        return Screen::Menu;
    }

    // The menu item drawn in red, or -1.
    int MenuSelection() {
        for (int item = 0; item < 4; ++item) {
            const int y = 200 + 20 * item;
            if (AnyPixel(240, y, 400, y + 16, kMenuRed)) return item;
        }
        return -1;
    }

    void Fail(const std::string& what) {
        if (failure.empty()) failure = what + " (frame " + std::to_string(frame_) + ")";
    }

  private:
    void OnPresent() {
        ++frame_;
        pixels_.clear();
        for (std::uint8_t key : pendingUps_) Release(key);
        pendingUps_.clear();
        // A new board differs from the last one in a cell that a hit cannot change.
        const Board& board = Game().board;
        newBoard_ = false;
        for (int x = 0; x < kBoardColumns && !newBoard_; ++x) {
            for (int y = 0; y < kBoardRows; ++y) {
                const int before = lastBoard_[x][y];
                const int now = board[x][y];
                if (before != now && !(before == kTargetCell && now == kHazardCell)) {
                    newBoard_ = true;
                    break;
                }
            }
        }
        lastBoard_ = board;
        if (everyFrame) everyFrame(*this);
        if (!steps_.empty() && steps_.front().first(*this)) {
            Action action = std::move(steps_.front().second);
            steps_.pop_front();
            action(*this);
        }
        TestClock().AdvanceMilliseconds(frameAdvanceMs);
        if (frame_ > frameLimit) {
            Fail("frame limit reached");
            if (frame_ % 2 == 0) Press(kEscape);
        }
    }

    std::deque<std::pair<Condition, Action>> steps_;
    std::vector<std::uint8_t> pendingUps_;
    std::vector<std::uint32_t> pixels_;
    Board lastBoard_{};
    bool newBoard_ = false;
    int frame_ = 0;
};

// Steering: the direction to take from figure i's cell on a shortest way, over background cells,
// to a cell with the value `goal`, which the figure then runs into. 0 up, 1 down, 2 left,
// 3 right; -1 when no such way exists.
inline int PlanStep(const GameState& game, int i, int goal) {
    static const int kDx[4] = {0, 0, -1, 1};
    static const int kDy[4] = {-1, 1, 0, 0};
    const Figure& from = game.figures[i];
    std::vector<int> firstStep(kBoardColumns * kBoardRows, -2);
    std::deque<std::pair<int, int>> open{{from.x, from.y}};
    firstStep[from.y * kBoardColumns + from.x] = -1;
    while (!open.empty()) {
        const auto [x, y] = open.front();
        open.pop_front();
        const int first = firstStep[y * kBoardColumns + x];
        for (int d = 0; d < 4; ++d) {
            const int nx = x + kDx[d];
            const int ny = y + kDy[d];
            if (nx < 0 || nx >= kBoardColumns || ny < 0 || ny >= kBoardRows) continue;
            const int step = first == -1 ? d : first;
            const int cell = game.board[nx][ny];
            if (cell == goal) return step;
            if (cell < kFirstBackgroundCell || firstStep[ny * kBoardColumns + nx] != -2) continue;
            firstStep[ny * kBoardColumns + nx] = step;
            open.emplace_back(nx, ny);
        }
    }
    return -1;
}

inline bool Heading(const Figure& figure, int direction) {
    static const int kDx[4] = {0, 0, -1, 1};
    static const int kDy[4] = {-1, 1, 0, 0};
    return figure.dx == kDx[direction] && figure.dy == kDy[direction];
}

// Steers figure i (keys up, down, left, right) one tick toward a goal cell; false when none can
// be reached.
inline bool Steer(Replay& replay, int i, int goal, const std::uint8_t (&keys)[4]) {
    const GameState& game = Game();
    const int direction = PlanStep(game, i, goal);
    if (direction < 0) return false;
    if (!Heading(game.figures[i], direction)) replay.Press(keys[direction]);
    return true;
}

constexpr std::uint8_t kArrowKeys[4] = {kUp, kDown, kLeft, kRight};
constexpr std::uint8_t kLetterKeys[4] = {'W', 'S', 'A', 'D'};

inline int CountCells(int value) {
    int count = 0;
    for (const auto& column : Game().board) {
        for (int cell : column) count += cell == value ? 1 : 0;
    }
    return count;
}

}  // namespace vantorix::test
