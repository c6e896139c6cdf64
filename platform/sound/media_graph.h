// A DirectShow-style filter graph for MP3 files: the graph reads the file, decodes it with
// libmpg123 as it plays and renders it into a voice of the software mixer. Run, pause and stop
// states, seeking, position and duration in 100-nanosecond units, and the renderer's volume.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sound/dsound.h"

namespace vemtrax {

using REFERENCE_TIME = std::int64_t;  // 100-nanosecond units
using REFTIME = double;               // seconds

// Result codes of the graph.
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80070002u);  // no such file
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);

// The interfaces a graph answers to.
enum class MediaInterface { GraphBuilder, MediaControl, MediaPosition, BasicAudio, MediaSeeking };
enum class MediaClass { FilterGraph };

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Longest MP3 file a graph reads (it is held in memory while it plays): 128 MiB.
constexpr std::size_t kMaxMp3FileBytes = std::size_t{128} << 20;

class IMediaUnknown {
  public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT QueryInterface(MediaInterface iid, void** out) = 0;

  protected:
    virtual ~IMediaUnknown() = default;
};

class IGraphBuilder : public virtual IMediaUnknown {
  public:
    // Builds the chain for the file (UTF-16 path); a second call fails.
    virtual HRESULT RenderFile(const char16_t* file, const char16_t* playList) = 0;
    // For tests and fuzzing: a file's bytes in place of a path.
    virtual HRESULT RenderMemory(const std::uint8_t* data, std::size_t size) = 0;
};

class IMediaControl : public virtual IMediaUnknown {
  public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Stops playing; the position stays where it is.
    virtual HRESULT Stop() = 0;
};

class IMediaPosition : public virtual IMediaUnknown {
  public:
    virtual HRESULT put_CurrentPosition(REFTIME seconds) = 0;
};

class IBasicAudio : public virtual IMediaUnknown {
  public:
    // Hundredths of a decibel of attenuation, -10000 to 0.
    virtual HRESULT put_Volume(LONG volume) = 0;
};

class IMediaSeeking : public virtual IMediaUnknown {
  public:
    virtual HRESULT GetDuration(REFERENCE_TIME* duration) = 0;
    virtual HRESULT GetCurrentPosition(REFERENCE_TIME* position) = 0;
};

// Creates a filter graph manager.
HRESULT CoCreateInstance(MediaClass clsid, void* outer, DWORD context, MediaInterface iid,
                         void** out);

// UTF-8 text to UTF-16 into `out` (room for `capacity` characters, terminator included).
// Returns the characters written with the terminator, or 0 when the text is not UTF-8 or does
// not fit (then `out` holds the empty string).
int MultiByteToWideChar(const char* text, char16_t* out, int capacity);

}  // namespace vemtrax
