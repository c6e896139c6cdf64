#include "platform/sound/decode_ahead.h"

#include <algorithm>

#include "platform/sound/mixer.h"

#ifndef __EMSCRIPTEN__
#include <chrono>
#include <condition_variable>
#include <thread>
#endif

namespace vemtrax {

namespace {

// Calls in a row that decode nothing before a stream counts as ended: a decoder that keeps
// answering without frames must not hold its thread for ever.
constexpr int kMaxEmptyDecodes = 256;

struct Registry {
    // Held while streams are filled, so a stream that leaves waits for its fill to end.
    std::mutex mutex;
    std::vector<DecodeAheadStream*> streams;
#ifndef __EMSCRIPTEN__
    // Held by joining and leaving, so that the thread starts and stops one at a time.
    std::mutex lifecycle;
    std::thread thread;
    std::condition_variable wake;
    bool stop = false;
#endif
};

Registry& TheRegistry() {
    // Never destroyed, like the mixer: the decoder thread may still run while the process exits.
    static Registry& registry = *new Registry;
    return registry;
}

#ifndef __EMSCRIPTEN__
void DecoderLoop(Registry* r) {
    std::unique_lock<std::mutex> lock(r->mutex);
    while (!r->stop) {
        for (DecodeAheadStream* s : r->streams) s->FillAhead();
        // A callback takes 1024 frames (23 ms at 44100 Hz); the ring holds some 30 of them, so
        // a look every 10 ms keeps it close to full.
        r->wake.wait_for(lock, std::chrono::milliseconds(10));
    }
}
#endif

}  // namespace

DecodeAheadStream::DecodeAheadStream() : ring_(kCapacity * 2, 0.0f) {}

DecodeAheadStream::~DecodeAheadStream() {
    StopDecodingAhead();
}

void DecodeAheadStream::StartDecodingAhead() {
    Registry& r = TheRegistry();
#ifndef __EMSCRIPTEN__
    std::lock_guard<std::mutex> lifecycle(r.lifecycle);
#endif
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (std::find(r.streams.begin(), r.streams.end(), this) != r.streams.end()) return;
        r.streams.push_back(this);
    }
#ifndef __EMSCRIPTEN__
    if (!r.thread.joinable()) {
        r.stop = false;
        r.thread = std::thread(DecoderLoop, &r);
    }
#endif
}

void DecodeAheadStream::StopDecodingAhead() {
    Registry& r = TheRegistry();
#ifndef __EMSCRIPTEN__
    std::lock_guard<std::mutex> lifecycle(r.lifecycle);
#endif
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto it = std::find(r.streams.begin(), r.streams.end(), this);
        if (it == r.streams.end()) return;
        r.streams.erase(it);
        last = r.streams.empty();
#ifndef __EMSCRIPTEN__
        if (last) r.stop = true;
#endif
    }
#ifndef __EMSCRIPTEN__
    if (last && r.thread.joinable()) {
        r.wake.notify_all();
        r.thread.join();
    }
#else
    (void)last;
#endif
}

void DecodeAheadStream::FillAhead() {
    std::lock_guard<std::mutex> decoder(decoderMutex_);
    std::size_t room = 0;
    {
        std::lock_guard<std::mutex> lock(MixerMutex());
        if (ended_) return;
        room = kCapacity - size_;
    }
    int empty = 0;
    while (!decoderDone_ && carry_.size() / 2 < room) {
        const std::size_t before = carry_.size();
        if (!DecodeMore(carry_)) decoderDone_ = true;
        empty = carry_.size() == before ? empty + 1 : 0;
        if (empty >= kMaxEmptyDecodes) decoderDone_ = true;
    }
    // Whole frames only.
    carry_.resize(carry_.size() & ~std::size_t{1});
    std::size_t moved = 0;
    {
        std::lock_guard<std::mutex> lock(MixerMutex());
        moved = std::min(kCapacity - size_, carry_.size() / 2);
        for (std::size_t i = 0; i < moved; ++i) {
            const std::size_t at = ((head_ + size_ + i) & (kCapacity - 1)) << 1;
            ring_[at] = carry_[2 * i];
            ring_[at + 1] = carry_[2 * i + 1];
        }
        size_ += moved;
        if (decoderDone_ && moved == carry_.size() / 2) ended_ = true;
    }
    carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(moved * 2));
}

void DecodeAheadStream::RefillAhead() {
#ifdef __EMSCRIPTEN__
    FillAhead();
#else
    TheRegistry().wake.notify_all();
#endif
}

void DecodeAheadStream::Consume(std::size_t frames) {
    frames = std::min(frames, size_);
    head_ = (head_ + frames) & (kCapacity - 1);
    size_ -= frames;
}

void DecodeAheadStream::ResetAhead() {
    carry_.clear();
    decoderDone_ = false;
    head_ = 0;
    size_ = 0;
    ended_ = false;
}

void PumpDecodeAhead() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (DecodeAheadStream* s : r.streams) s->FillAhead();
}

void ServiceDecodeAhead() {
#ifdef __EMSCRIPTEN__
    PumpDecodeAhead();
#endif
}

}  // namespace vemtrax
