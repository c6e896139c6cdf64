// The GPU module's one logging path: failures of the platform (with SDL's reason) and of GL,
// written to stderr with a "gpu:" prefix. Internal to the GPU module, but for LastGpuLogLine.
#pragma once

namespace vemtrax::gpu {

// printf-style; one line per call.
void GpuLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A platform call failed: logs what failed with SDL's reason for it.
void LogPlatformFailure(const char* what);

// The latest line GpuLog wrote, without the prefix and cut to 511 bytes; empty before the first.
// For callers outside the module that report a failed device with its reason.
const char* LastGpuLogLine();

// Debug builds: logs every pending GL error with the place that found it. Release builds check
// nothing, since glGetError stalls the driver's pipeline.
#ifdef NDEBUG
inline void CheckGlErrors(const char*) {}
#else
void CheckGlErrors(const char* where);
#endif

}  // namespace vemtrax::gpu
