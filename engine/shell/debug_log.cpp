#include "engine/shell/debug_log.h"
