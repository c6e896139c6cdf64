// Vemtrax core utilities: the engine string, handle tables, clock, math and random numbers,
// numbered files, file system and paths, memory blocks and state machines.
// This is the one header of engine/core that games include.
#pragma once

#include "engine/core/clock.h"
#include "engine/core/dxstring.h"
#include "engine/core/file_streams.h"
#include "engine/core/file_system.h"
#include "engine/core/handle_table.h"
#include "engine/core/math_random.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/state_machines.h"
