// MP3 sounds: one filter graph per sound with a small state machine over its control calls.
#include "engine/shell/debug_log.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_kinds.h"

namespace vemtrax {

namespace {

std::int64_t g_mp3Duration = 0;
std::int64_t g_mp3Position = 0;

// An interface of the graph for one call, released after it.
template <typename Interface>
class GraphInterface {
  public:
    GraphInterface(IGraphBuilder* graph, MediaInterface iid) {
        void* out = nullptr;
        if (graph != nullptr && SUCCEEDED(graph->QueryInterface(iid, &out)))
            p_ = static_cast<Interface*>(out);
    }
    ~GraphInterface() {
        if (p_ != nullptr) p_->Release();
    }
    GraphInterface(const GraphInterface&) = delete;
    GraphInterface& operator=(const GraphInterface&) = delete;
    Interface* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    Interface* p_ = nullptr;
};

}  // namespace

std::int64_t Mp3Duration() {
    return g_mp3Duration;
}

std::int64_t Mp3Position() {
    return g_mp3Position;
}

Mp3Sound::~Mp3Sound() {
    ReleaseGraph();
}

void Mp3Sound::ReleaseGraph() {
    if (graph != nullptr) {
        graph->Release();
        graph = nullptr;
    }
}

int Mp3Sound::Load(const DXString& newPath) {
    ReleaseGraph();
    path = DXString();
    state = 0;
    void* out = nullptr;
    HRESULT hr = CoCreateInstance(MediaClass::FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  MediaInterface::GraphBuilder, &out);
    if (FAILED(hr)) return hr;
    graph = static_cast<IGraphBuilder*>(out);
    // A path that is not UTF-8 or does not fit 260 characters becomes the empty name, which
    // no file has.
    char16_t wide[260];
    MultiByteToWideChar(newPath.CStr(), wide, 260);
    hr = graph->RenderFile(wide, nullptr);
    if (FAILED(hr)) {
        DebugLog(
            Concat(Concat(DXString("Sound: "), newPath), DXString(": cannot be played as MP3")));
        return hr;
    }
    path = newPath;
    state = 1;
    return 0;
}

HRESULT Mp3Sound::Play() {
    if (state != 1 && state != 2) return kMp3PlayNotAllowed;
    GraphInterface<IMediaControl> control(graph, MediaInterface::MediaControl);
    if (!control) return E_NOINTERFACE;
    const HRESULT hr = control->Run();
    if (FAILED(hr)) return hr;
    state = 3;
    return hr;
}

HRESULT Mp3Sound::Pause() {
    if (state != 3 && state != 1) return kMp3PauseNotAllowed;
    GraphInterface<IMediaControl> control(graph, MediaInterface::MediaControl);
    if (!control) return E_NOINTERFACE;
    const HRESULT hr = control->Pause();
    if (FAILED(hr)) return hr;
    state = 2;
    return hr;
}

HRESULT Mp3Sound::Stop() {
    if (state != 3 && state != 2) return kMp3StopNotAllowed;
    GraphInterface<IMediaControl> control(graph, MediaInterface::MediaControl);
    if (!control) return E_NOINTERFACE;
    const HRESULT hr = control->Stop();
    if (FAILED(hr)) return hr;
    state = 1;
    return hr;
}

HRESULT Mp3Sound::Rewind() {
    if (state < 1 || state > 3) return kMp3RewindNotAllowed;
    Stop();
    GraphInterface<IMediaPosition> position(graph, MediaInterface::MediaPosition);
    if (!position) return E_NOINTERFACE;
    return position->put_CurrentPosition(0.0);
}

HRESULT Mp3Sound::SetVolume(float x) {
    if (state < 1 || state > 3) return kMp3VolumeNotAllowed;
    GraphInterface<IBasicAudio> audio(graph, MediaInterface::BasicAudio);
    if (!audio) return E_NOINTERFACE;
    return audio->put_Volume(VolumeFor(x));
}

HRESULT Mp3Sound::SetFrequency(int) {
    return 0;
}

HRESULT Mp3Sound::SetPan(float) {
    return 0;
}

bool Mp3Sound::AtEnd() {
    GraphInterface<IMediaSeeking> seeking(graph, MediaInterface::MediaSeeking);
    if (!seeking) return false;
    seeking->GetDuration(&g_mp3Duration);
    seeking->GetCurrentPosition(&g_mp3Position);
    return g_mp3Position >= g_mp3Duration;
}

bool Mp3Sound::IsPlaying() {
    if (state == 0 || state == 2) return false;
    return !AtEnd();
}

bool Mp3Sound::IsStopped() {
    return state == 2;
}

}  // namespace vemtrax
