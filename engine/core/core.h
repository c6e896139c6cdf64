/// \file
/// Vemtrax core utilities. This is the one header of engine/core that games include.
#pragma once

/// \namespace vemtrax
/// Every public call, type and constant of the engine.

/// \defgroup core Core
/// The engine string, handle tables, clock, math and random numbers, numbered files, file system
/// and paths, memory blocks and state machines (engine/core/core.h).
///
/// The numbered files, memory blocks and state machines live in tables the device set-up makes
/// and the shutdown deletes; before SetGraphicMode and after the shutdown their calls answer 0,
/// false or "". Handles are 1-based and 0 names nothing; a handle that names nothing makes a call
/// do nothing and answer 0.

#include "engine/core/clock.h"
#include "engine/core/dxstring.h"
#include "engine/core/file_streams.h"
#include "engine/core/file_system.h"
#include "engine/core/handle_table.h"
#include "engine/core/math_random.h"
#include "engine/core/memory_blocks.h"
#include "engine/core/state_machines.h"
