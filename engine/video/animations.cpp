// Opening, playing and closing animations; the GIF kind; the video module's lifecycle step.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/core/clock.h"
#include "engine/core/file_system.h"
#include "engine/graphics/device_internal.h"
#include "engine/graphics/images.h"
#include "engine/graphics/images_internal.h"
#include "engine/shell/checking.h"
#include "engine/video/animations.h"
#include "engine/video/video.h"

namespace vemtrax {

namespace {

struct AnimationLists {
    std::vector<std::unique_ptr<AviAnimation>> avi;
    int aviCount = 0;
    std::vector<std::unique_ptr<GifAnimation>> gif;
    int gifCount = 0;
};

// Never destroyed: records closed at exit would free images of a table that may be gone already.
AnimationLists& g_lists = *new AnimationLists;

template <typename T>
T* Find(std::vector<std::unique_ptr<T>>& list, int image) {
    if (image == 0) return nullptr;
    for (auto& a : list)
        if (a->image == image) return a.get();
    return nullptr;
}

// For the checking mode: null when an animation plays on the image.
const char* AnimationFault(int image) {
    if (const char* fault = ImageFault(image)) return fault;
    return Find(g_lists.avi, image) != nullptr || Find(g_lists.gif, image) != nullptr
               ? nullptr
               : "no animation plays on this image";
}

bool StartsWithGif(const DXString& path) {
    std::FILE* file = std::fopen(path.CStr(), "rb");
    if (file == nullptr) return false;
    char head[6] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return n >= 3 && std::memcmp(head, "GIF", 3) == 0;
}

// The playing rule shared by both kinds: the frame computed by the previous update is shown,
// then the clock decides the next one; a pass that ends returns false and starts the next pass.
template <typename T, typename Show>
bool Advance(T& a, Show show) {
    const std::uint32_t now = GetMilliseconds();
    if (a.lastUpdateTime == 0) {
        show(0);
    } else {
        show(a.currentFrame);
        // In 64 bits, so that a long pause can't overflow; the sum is held to the field's range.
        const std::int64_t elapsed =
            std::int64_t{a.elapsedTime} + static_cast<std::uint32_t>(now - a.lastUpdateTime);
        a.elapsedTime = static_cast<std::int32_t>(std::min<std::int64_t>(elapsed, INT32_MAX));
        a.currentFrame = a.elapsedTime / a.frameTime;
        if (a.currentFrame >= a.frameCount) {
            a.currentFrame = 0;
            a.elapsedTime = 0;
            a.lastUpdateTime = now;  // or the next update adds this pause again, wrapping for ever
            return false;
        }
    }
    a.lastUpdateTime = now;
    return true;
}

template <typename T>
bool Remove(std::vector<std::unique_ptr<T>>& list, int& count, int image) {
    auto it = std::find_if(list.begin(), list.end(),
                           [image](const auto& a) { return a->image == image; });
    if (image == 0 || it == list.end()) return false;
    std::unique_ptr<T> closing = std::move(*it);
    list.erase(it);
    --count;
    return true;  // closing is destroyed here, after it has left its list
}

}  // namespace

GifAnimation::~GifAnimation() {
    // The caller asked for the file to go with the animation, so a GIF's goes too.
    if (deletePath) EraseFile(*deletePath);
    if (image != 0) FreeImage(image);
}

std::unique_ptr<GifAnimation> OpenGifAnimation(const DXString& path) {
    auto a = std::make_unique<GifAnimation>();
    a->decoder = std::make_unique<GifDecoder>();
    if (LoadGif(a->decoder.get(), path.CStr()) == 0) return nullptr;
    a->width = GifWidth(a->decoder.get());
    a->height = GifHeight(a->decoder.get());
    a->frameCount = GifFrameCount(a->decoder.get());
    a->frameTime = 200;
    // A GIF without frames has no picture to play.
    if (a->frameCount == 0) return nullptr;
    a->image = CreateImage(a->width, a->height, 1);
    if (a->image == 0) return nullptr;
    return a;
}

void ShowGifFrame(GifAnimation& a, int n) {
    const int delay = GifFrameDelay(a.decoder.get(), n);
    const std::uint32_t* pixels = GifFramePixels(a.decoder.get(), 0);
    if (delay != 0) {
        a.frameTime = delay * 10;
        pixels = GifFramePixels(a.decoder.get(), n);
    }
    if (pixels != nullptr) UploadPicture(a.image, pixels, a.width, a.height, a.upload);
}

void UploadPicture(int image, const std::uint32_t* pixels, int width, int height,
                   std::vector<std::uint32_t>& staging) {
    const ImageRecord* r = GetImageRecord(image);
    if (r == nullptr || pixels == nullptr) return;
    const int fw = static_cast<int>(r->frameWidth);
    const int fh = static_cast<int>(r->frameHeight);
    if (fw == width && fh == height) {
        WriteImagePixels(image, pixels, 0);
        return;
    }
    // The texture is larger (or smaller): the picture goes to its top-left corner, which the
    // image's texture extents name, and the rest stays transparent black.
    if (fw < 1 || fh < 1) return;
    staging.assign(static_cast<std::size_t>(fw) * static_cast<std::size_t>(fh), 0);
    const int rows = std::min(fh, height);
    const int cols = std::min(fw, width);
    for (int y = 0; y < rows; ++y) {
        std::copy_n(pixels + static_cast<std::size_t>(y) * width, cols,
                    staging.begin() + static_cast<std::ptrdiff_t>(y) * fw);
    }
    WriteImagePixels(image, staging.data(), 0);
}

int OpenAnimation(const DXString& path, bool deleteOnClose) {
    VEMTRAX_CHECK_NAME(path.CStr(), DeviceFault());
    if (StartsWithGif(path)) {
        std::unique_ptr<GifAnimation> a = OpenGifAnimation(path);
        if (a == nullptr) return 0;
        if (deleteOnClose) a->deletePath = path;
        const int image = a->image;
        g_lists.gif.push_back(std::move(a));
        ++g_lists.gifCount;
        return image;
    }
    std::unique_ptr<AviAnimation> a = OpenAviAnimation(path);
    if (a == nullptr) return 0;
    if (deleteOnClose) a->deletePath = path;
    const int image = a->image;
    g_lists.avi.push_back(std::move(a));
    ++g_lists.aviCount;
    return image;
}

bool UpdateAnimation(int image) {
    VEMTRAX_CHECK(image, AnimationFault(image));
    if (AviAnimation* a = Find(g_lists.avi, image))
        return Advance(*a, [a](int n) { ShowAviFrame(*a, n); });
    if (GifAnimation* g = Find(g_lists.gif, image))
        return Advance(*g, [g](int n) { ShowGifFrame(*g, n); });
    return false;
}

int AnimationFrame(int image) {
    VEMTRAX_CHECK(image, AnimationFault(image));
    if (AviAnimation* a = Find(g_lists.avi, image)) return a->currentFrame;
    if (GifAnimation* g = Find(g_lists.gif, image)) return g->currentFrame;
    return 0;
}

void CloseAnimation(int image) {
    VEMTRAX_CHECK(image, check::IgnoreZero(image, AnimationFault(image)));
    if (!Remove(g_lists.avi, g_lists.aviCount, image)) Remove(g_lists.gif, g_lists.gifCount, image);
}

void CloseAllAnimations() {
    // Moved out first, so that the lists are already empty while the records are destroyed.
    auto avi = std::move(g_lists.avi);
    auto gif = std::move(g_lists.gif);
    g_lists.avi.clear();
    g_lists.gif.clear();
    g_lists.aviCount = 0;
    g_lists.gifCount = 0;
    avi.clear();
    gif.clear();
}

int AviAnimationCount() {
    return g_lists.aviCount;
}
int GifAnimationCount() {
    return g_lists.gifCount;
}

}  // namespace vemtrax
