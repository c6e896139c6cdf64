#include "engine/core/dxstring.h"
