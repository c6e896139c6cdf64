// Fatal errors (engine-internal include; RuntimeError itself is public in shell.h).
#pragma once

#include "engine/shell/shell.h"

namespace vemtrax {

// The caption of the fatal error box.
constexpr char kRuntimeErrorCaption[] = "Runtime Error";

}  // namespace vemtrax
