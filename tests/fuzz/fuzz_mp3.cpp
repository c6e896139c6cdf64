// MP3 files through the media graph that plays them: the file is scanned when the graph is built
// over its bytes, then played a little on the manually pulled mixer so that frames are decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/sound/media_graph.h"
#include "platform/sound/mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vemtrax;
    // Never a real sound card, and only this function pulls the mixer.
    static const bool manual = (setenv("SDL_AUDIODRIVER", "dummy", 0), SetMixerManual(true), true);
    (void)manual;
    IGraphBuilder* graph = nullptr;
    if (FAILED(CoCreateInstance(MediaClass::FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                MediaInterface::GraphBuilder, reinterpret_cast<void**>(&graph))))
        __builtin_trap();
    if (SUCCEEDED(graph->RenderMemory(data, size))) {
        IMediaControl* control = nullptr;
        IMediaSeeking* seeking = nullptr;
        graph->QueryInterface(MediaInterface::MediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(MediaInterface::MediaSeeking, reinterpret_cast<void**>(&seeking));
        REFERENCE_TIME duration = -1;
        if (seeking == nullptr || control == nullptr || FAILED(seeking->GetDuration(&duration)) ||
            duration < 0)
            __builtin_trap();
        control->Run();
        // A quarter of a second of output, in the mixer's usual pieces.
        static std::int16_t out[2 * 1024];
        for (int i = 0; i < 11; ++i) MixFrames(out, 1024);
        REFERENCE_TIME position = -1;
        if (FAILED(seeking->GetCurrentPosition(&position)) || position < 0) __builtin_trap();
        control->Stop();
        seeking->Release();
        control->Release();
    }
    graph->Release();
    return 0;
}
