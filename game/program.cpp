// The vantorix program. The process entry comes from the engine (Vemtrax::main) and calls
// GameMain; naming it here puts the game's objects on the link ahead of the engine library that
// asks for it.
#include "engine/shell/shell.h"

extern void (*const vantorixEntry)();
void (*const vantorixEntry)() = &vemtrax::GameMain;
