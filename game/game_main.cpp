// Vantorix: the game's entry, its assets and the title menu.
#include "engine/graphics/graphics.h"
#include "engine/input/input.h"
#include "engine/shell/shell.h"
#include "game/game_icon.h"
#include "game/game_state.h"

namespace vantorix {

namespace {

constexpr int kIconResource = 101;

// Registered before main, in the object that holds the entry, so every program that runs the game
// has its icon.
const bool kIconRegistered =
    (vemtrax::RegisterIconResource(kIconResource, kGameIcon, kGameIconSize), true);

constexpr int kMenuItems = 4;
const char* const kMenuTexts[kMenuItems] = {"Single Player", "Multi Player", "Highscores", "Exit"};

}  // namespace

void LoadGameAssets() {
    GameState& game = Game();
    for (HighscoreEntry& entry : game.table) {
        entry.name = "None";
        entry.score = 0;
    }
    game.sheet = vemtrax::LoadTileSheet("razizo.bmp", 16, 16, 0, kSheetFrameCount);
}

void LoadHighscores() {
    using namespace vemtrax;
    if (FileKind("HI.DAT") == 0) return;
    const int file = OpenFileRead("HI.DAT");
    // A file that exists but cannot be opened (a directory, no permission) keeps the defaults
    // rather than blanking every name.
    if (file == 0) return;
    for (HighscoreEntry& entry : Game().table) {
        entry.name = ReadString(file);
        entry.score = ReadInt(file);
    }
    CloseFile(file);
}

void MainMenu() {
    using namespace vemtrax;
    const int w = static_cast<int>(GetScreenWidth());
    const int h = static_cast<int>(GetScreenHeight());
    int selection = 0;  // kept while the menu runs, so it survives a game
    bool leave = false;
    while (!leave) {
        UpdateFrame();  // a close request does not end the menu: Exit or Escape does
        if (KeyHit(VK_ESCAPE)) leave = true;
        if (KeyHit(VK_UP)) {
            --selection;
            if (selection < 0) selection = kMenuItems - 1;
        }
        if (KeyHit(VK_DOWN)) {
            ++selection;
            if (selection > kMenuItems - 1) selection = 0;
        }
        if (KeyHit(VK_RETURN)) {
            switch (selection) {
                case 0:
                    PlaySinglePlayer();
                    break;
                case 1:
                    PlayTwoPlayers();
                    break;
                case 2:
                    ShowHighscores();
                    break;
                default:
                    leave = true;
                    break;
            }
        }
        ClearScreen();
        for (int i = 0; i < kMenuItems; ++i) {
            if (i == selection) {
                SetDrawColor(255, 0, 0, 255);
            } else {
                SetDrawColor(255, 255, 255, 255);
            }
            DrawString(w / 2, h / 2 - 40 + 20 * i, kMenuTexts[i], true, false);
        }
        EndFrame();
    }
}

}  // namespace vantorix

namespace vemtrax {

void GameMain() {
    using namespace vantorix;
    SetGraphicMode(640, 480, 32, 2, 0);
    SetWindowTitle("Vantorix");
    SetWindowIconResource(kIconResource);
    SeedRandom(GetMilliseconds());
    HideMouseCursor();
    LoadGameAssets();
    LoadHighscores();
    MainMenu();
    FreeImage(Game().sheet);
}

}  // namespace vemtrax
