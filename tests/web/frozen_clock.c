/* Preloaded into a native example for the browser test's reference picture: the monotonic clock
 * stands still at its first reading, so a scene animated by elapsed time shows its first state in
 * every frame, as the browser page does with its clock stopped. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <time.h>

typedef int (*clock_gettime_fn)(clockid_t, struct timespec*);

int clock_gettime(clockid_t id, struct timespec* ts) {
    static clock_gettime_fn real;
    static struct timespec frozen;
    static int have_frozen;
    if (real == 0) real = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
    if (id != CLOCK_MONOTONIC && id != CLOCK_MONOTONIC_RAW) return real(id, ts);
    if (!have_frozen) {
        int result = real(id, &frozen);
        if (result != 0) return result;
        have_frozen = 1;
    }
    *ts = frozen;
    return 0;
}
