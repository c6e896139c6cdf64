// Vantorix: the one game state the screens share.
#include "game/game_state.h"

namespace vantorix {

GameState& Game() {
    static GameState state;
    return state;
}

}  // namespace vantorix
