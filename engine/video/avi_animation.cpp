// AVI animations: frames from the AVIFile stand-in, stretched by DrawDib into a 256 x 256 picture.
#include <vector>

#include "engine/core/file_system.h"
#include "engine/graphics/images.h"
#include "engine/video/animations.h"

namespace vemtrax {

// The frame reader closes before the stream it reads, and the stream is released before
// AVIFileExit. The file is erased after the stream that read it is released. The original bitmap
// is selected back so the DIB section is no longer selected when it is deleted, and the context
// goes last.
AviAnimation::~AviAnimation() {
    if (drawDib != nullptr) DrawDibClose(drawDib);
    if (frameReader != nullptr) AVIStreamGetFrameClose(frameReader);
    if (stream != nullptr) AVIStreamRelease(stream);
    if (fileInit) AVIFileExit();
    if (deletePath) EraseFile(*deletePath);
    if (memoryContext != nullptr) SelectObject(memoryContext, replacedBitmap);
    if (picture != nullptr) DeleteObject(picture);
    if (memoryContext != nullptr) DeleteDC(memoryContext);
    if (image != 0) FreeImage(image);
}

// Every early return relies on the destructor to release whatever was already made.
std::unique_ptr<AviAnimation> OpenAviAnimation(const DXString& path) {
    auto a = std::make_unique<AviAnimation>();
    a->memoryContext = CreateCompatibleDC(nullptr);
    a->drawDib = DrawDibOpen();
    AVIFileInit();
    // Set right after AVIFileInit, so the destructor's AVIFileExit pairs with it even when opening
    // fails.
    a->fileInit = true;
    if (AVIStreamOpenFromFileA(&a->stream, path.CStr(), streamtypeVIDEO, 0, OF_READ, nullptr) != 0)
        return nullptr;
    AVIStreamInfoA(a->stream, &a->streamInfo, sizeof a->streamInfo);
    a->videoWidth = a->streamInfo.rcFrame.right - a->streamInfo.rcFrame.left;
    a->videoHeight = a->streamInfo.rcFrame.bottom - a->streamInfo.rcFrame.top;
    a->frameCount = AVIStreamLength(a->stream);
    // No frames, or frames of no length, leave nothing to play and nothing to divide by.
    if (a->frameCount <= 0) return nullptr;
    // Divides the stream's total time, in milliseconds, by its frames: for example, 1000 ms over
    // 25 frames gives 40 ms a frame.
    const std::int64_t total = AVIStreamSampleToTime(a->stream, a->frameCount);
    a->frameTime = static_cast<std::int32_t>(total / a->frameCount);
    // A frame time under 1 ms would be a divisor of 0 when the playing step computes the current
    // frame.
    if (a->frameTime <= 0) return nullptr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kAviPictureSize;
    info.bmiHeader.biHeight = kAviPictureSize;  // positive: bottom row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    a->picture =
        CreateDIBSection(a->memoryContext, &info, DIB_RGB_COLORS, &a->pictureBits, nullptr, 0);
    if (a->picture == nullptr) return nullptr;
    // The displaced bitmap is kept so the destructor can put it back.
    a->replacedBitmap = SelectObject(a->memoryContext, a->picture);

    a->frameReader = AVIStreamGetFrameOpen(a->stream, nullptr);
    if (a->frameReader == nullptr) return nullptr;
    a->image = CreateImage(kAviPictureSize, kAviPictureSize, 1);
    if (a->image == 0) return nullptr;
    return a;
}

void ShowAviFrame(AviAnimation& a, int n) {
    // A frame the stream cannot give (a file cut short) leaves the last picture in place.
    void* dib = AVIStreamGetFrame(a.frameReader, n);
    if (dib != nullptr) {
        a.lastFrameBits = dib;
        const auto* header = static_cast<const BITMAPINFOHEADER*>(dib);
        const auto* bits =
            static_cast<const std::uint8_t*>(dib) + header->biSize + header->biClrUsed * 4;
        // Stretches the whole video frame into the 256 x 256 picture held by the memory context.
        DrawDibDraw(a.drawDib, a.memoryContext, 0, 0, kAviPictureSize, kAviPictureSize, header,
                    bits, 0, 0, a.videoWidth, a.videoHeight, 0);
    }
    // Staging is used only when the image's texture is not exactly 256 x 256; otherwise the
    // picture is written directly.
    std::vector<std::uint32_t> staging;
    UploadPicture(a.image, static_cast<const std::uint32_t*>(a.pictureBits), kAviPictureSize,
                  kAviPictureSize, staging);
}

}  // namespace vemtrax
