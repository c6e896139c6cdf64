// The animation records and their two lists. Internal to engine/video.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/dxstring.h"
#include "engine/video/gif_decoder.h"
#include "platform/video/avi_file.h"
#include "platform/video/draw_dib.h"

namespace vemtrax {

// Side of the square picture AVI frames are stretched into.
inline constexpr int kAviPictureSize = 256;

struct AviAnimation {
    AviAnimation() = default;
    AviAnimation(const AviAnimation&) = delete;
    AviAnimation& operator=(const AviAnimation&) = delete;
    ~AviAnimation();  // releases what was made, deletes the file when asked, frees the image

    PAVISTREAM stream = nullptr;
    AVISTREAMINFOA streamInfo{};
    HDRAWDIB drawDib = nullptr;
    HDC memoryContext = nullptr;
    PGETFRAME frameReader = nullptr;
    std::int32_t videoWidth = 0;
    std::int32_t videoHeight = 0;
    std::int32_t elapsedTime = 0;
    std::int32_t currentFrame = 0;
    std::int32_t frameTime = 0;
    std::int32_t frameCount = 0;
    void* pictureBits = nullptr;
    void* lastFrameBits = nullptr;
    std::uint32_t lastUpdateTime = 0;
    std::optional<DXString> deletePath;
    int image = 0;

    // Owned beside the fields above: the DIB section, the bitmap it replaced in the context, and
    // whether this animation holds an AVIFileInit.
    HBITMAP picture = nullptr;
    HGDIOBJ replacedBitmap = nullptr;
    bool fileInit = false;
};

struct GifAnimation {
    GifAnimation() = default;
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;
    ~GifAnimation();  // frees the image, deletes the file when asked

    std::unique_ptr<GifDecoder> decoder;
    std::optional<DXString> deletePath;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frameCount = 0;
    std::int32_t frameTime = 200;
    std::uint32_t lastUpdateTime = 0;
    std::int32_t currentFrame = 0;
    std::int32_t elapsedTime = 0;
    int image = 0;

    std::vector<std::uint32_t> upload;  // a frame placed in a texture larger than the GIF
};

// Opening; null when the file cannot be played (everything made on the way is released).
std::unique_ptr<AviAnimation> OpenAviAnimation(const DXString& path);
std::unique_ptr<GifAnimation> OpenGifAnimation(const DXString& path);

void ShowAviFrame(AviAnimation& a, int n);
void ShowGifFrame(GifAnimation& a, int n);

// Writes a picture of width x height 32-bit pixels into frame 0 of the image, at the top left of
// a texture that may be larger, never reading past the picture.
void UploadPicture(int image, const std::uint32_t* pixels, int width, int height,
                   std::vector<std::uint32_t>& staging);

// The list sizes, for tests.
int AviAnimationCount();
int GifAnimationCount();

}  // namespace vemtrax
