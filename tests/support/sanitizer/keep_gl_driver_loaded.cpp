// Sanitizer builds only: pins Mesa's software GL driver in the test process, so that the leak
// report at exit can still name it. Mesa unloads the driver when the X display closes, and what
// the driver itself leaves behind then appears under no library and can't be suppressed by name.
#include <dlfcn.h>

namespace {

struct KeepGlDriverLoaded {
    KeepGlDriverLoaded() {
        static const char* const kPaths[] = {
            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
            "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
            "/usr/lib/dri/swrast_dri.so",
        };
        for (const char* path : kPaths) {
            if (dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr) break;
        }
    }
};

const KeepGlDriverLoaded g_keep;

}  // namespace
