// Vemtrax application shell: entry and lifetime, main window, frame update, fatal errors and the
// debug log. This is the one header of engine/shell that games include.
#pragma once

#include "engine/core/core.h"
#include "engine/shell/debug_log.h"
