// MP3 sounds: one filter graph per sound with a small state machine over its control calls.
#include "engine/shell/debug_log.h"
#include "engine/sound/sound_kinds.h"
#include "platform/com_ptr.h"

namespace vemtrax {

namespace {

// An interface of the graph for one call; null when the graph does not have it.
template <typename Interface>
ComPtr<Interface> GraphInterface(const ComPtr<IGraphBuilder>& graph, MediaInterface iid) {
    void* out = nullptr;
    if (graph == nullptr || FAILED(graph->QueryInterface(iid, &out))) return nullptr;
    return ComPtr<Interface>(static_cast<Interface*>(out));
}

}  // namespace

int Mp3Sound::Load(const DXString& newPath) {
    graph.Reset();
    path = DXString();
    state = 0;
    void* out = nullptr;
    HRESULT hr = CoCreateInstance(MediaClass::FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  MediaInterface::GraphBuilder, &out);
    if (FAILED(hr)) return hr;
    graph.Attach(static_cast<IGraphBuilder*>(out));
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
    const auto control = GraphInterface<IMediaControl>(graph, MediaInterface::MediaControl);
    if (!control) return E_NOINTERFACE;
    const HRESULT hr = control->Run();
    if (FAILED(hr)) return hr;
    state = 3;
    return hr;
}

HRESULT Mp3Sound::Pause() {
    if (state != 3 && state != 1) return kMp3PauseNotAllowed;
    const auto control = GraphInterface<IMediaControl>(graph, MediaInterface::MediaControl);
    if (!control) return E_NOINTERFACE;
    const HRESULT hr = control->Pause();
    if (FAILED(hr)) return hr;
    state = 2;
    return hr;
}

HRESULT Mp3Sound::Stop() {
    if (state != 3 && state != 2) return kMp3StopNotAllowed;
    const auto control = GraphInterface<IMediaControl>(graph, MediaInterface::MediaControl);
    if (!control) return E_NOINTERFACE;
    const HRESULT hr = control->Stop();
    if (FAILED(hr)) return hr;
    state = 1;
    return hr;
}

HRESULT Mp3Sound::Rewind() {
    if (state < 1 || state > 3) return kMp3RewindNotAllowed;
    Stop();
    const auto position = GraphInterface<IMediaPosition>(graph, MediaInterface::MediaPosition);
    if (!position) return E_NOINTERFACE;
    return position->put_CurrentPosition(0.0);
}

HRESULT Mp3Sound::SetVolume(float x) {
    if (state < 1 || state > 3) return kMp3VolumeNotAllowed;
    const auto audio = GraphInterface<IBasicAudio>(graph, MediaInterface::BasicAudio);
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
    const auto seeking = GraphInterface<IMediaSeeking>(graph, MediaInterface::MediaSeeking);
    if (!seeking) return false;
    // Read into the last stored values, so that a call that fails leaves them as they were.
    Mp3Clock read = clock != nullptr ? *clock : Mp3Clock{};
    seeking->GetDuration(&read.duration);
    seeking->GetCurrentPosition(&read.position);
    if (clock != nullptr) *clock = read;
    return read.position >= read.duration;
}

bool Mp3Sound::IsPlaying() {
    if (state == 0 || state == 2) return false;
    return !AtEnd();
}

bool Mp3Sound::IsStopped() {
    return state == 2;
}

}  // namespace vemtrax
