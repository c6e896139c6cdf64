// The GPU module's one logging path: failures of the platform (with SDL's reason) and of GL,
// written to stderr with a "gpu:" prefix. Internal to the GPU module.
#pragma once

namespace vemtrax::gpu {

// printf-style; one line per call.
void GpuLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A platform call failed: logs what failed with SDL's reason for it.
void LogPlatformFailure(const char* what);

// Debug builds: logs every pending GL error with the place that found it. Release builds check
// nothing, since glGetError stalls the driver's pipeline.
#ifdef NDEBUG
inline void CheckGlErrors(const char*) {}
#else
void CheckGlErrors(const char* where);
#endif

}  // namespace vemtrax::gpu
