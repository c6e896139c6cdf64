// Drawing straight into the window. A frame that starts with a full clear of a windowed back
// buffer of the window's size is drawn into the window's own framebuffer, so Present is a bare
// buffer swap instead of a copy of the whole picture. GL's clip origin is put at the top there,
// which gives the same rows, facing and pixel coverage as drawing into the texture (rows top
// first). Anything that needs the back buffer as a texture (a lock, a read-back, a copy from or
// into it, a depth-tested draw, a scaled Present) first moves the pixels into the texture, and
// the frame goes on there.
#include <SDL.h>

#include <algorithm>

#include "platform/gpu/gpu_internal.h"
#include "platform/gpu/gpu_translate.h"

#ifndef __EMSCRIPTEN__
#include <SDL_syswm.h>

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace vemtrax {
namespace {
bool g_windowDrawing = true;
// After a frame had to leave the window, this many Presents go by before the next try, so that a
// program that needs the texture every frame pays for one copy per frame, not two.
constexpr int kWindowHoldoff = 60;
}  // namespace

void SetWindowDrawing(bool enabled) {
    g_windowDrawing = enabled;
}

bool DrawsInWindow(IDirect3DDevice9* device) {
    auto* d = dynamic_cast<gpu::Device*>(device);
    return d != nullptr && d->drawsInWindow();
}

namespace gpu {

bool Device::CanDrawInWindow() {
    if (!g_windowDrawing || !params_.Windowed || !window_ || minimized_ || windowHoldoff_ > 0 ||
        renderTarget_ != backBuffer_ || !backBuffer_)
        return false;
    // The window holds no alpha the back buffer could need.
    if (FormatHasAlpha(params_.BackBufferFormat)) return false;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    if (static_cast<UINT>(dw) != params_.BackBufferWidth ||
        static_cast<UINT>(dh) != params_.BackBufferHeight)
        return false;
    if (windowCheck_ < 0) {
        // Eight bits a channel, as the texture has, and a clip origin that can move to the top.
        windowCheck_ = 0;
        if (gl_.es)
            NoteEsDifference(
                "GL ES cannot move its clip origin: frames are drawn in the back buffer's texture "
                "and copied to the window at Present");
        if (gl_.clipControl && MakeCurrentOn(window_)) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            GLint bits[3] = {};
            const GLenum channels[3] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE,
                                        GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                                        GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE};
            for (int i = 0; i < 3; ++i)
                glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, channels[i],
                                                      &bits[i]);
            windowCheck_ = bits[0] == 8 && bits[1] == 8 && bits[2] == 8 ? 1 : 0;
            dirty_ |= kDirtyFramebuffer;
        }
        MakeCurrent();
    }
    return windowCheck_ == 1;
}

void Device::SetUpperLeft(bool upper) {
    if (upper == upperLeft_) return;
    glClipControl(upper ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    upperLeft_ = upper;
    viewportValid_ = false;
}

#ifdef __EMSCRIPTEN__
// A page has no display to read a window back from: the front copy serves.
bool Device::WindowOnDisplay() {
    return false;
}

bool Device::ReadWindowFromDisplay(std::vector<std::uint32_t>&, LONG, LONG) {
    return false;
}
#else
namespace {

int g_xError = 0;
int TrapXError(Display*, XErrorEvent*) {
    g_xError = 1;
    return 0;
}

bool X11Window(SDL_Window* window, Display** display, ::Window* id) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *id = info.info.x11.window;
    return true;
}

}  // namespace

bool Device::WindowOnDisplay() {
    if (!window_ || (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) ||
        !(SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN))
        return false;
    Display* display = nullptr;
    ::Window id = 0;
    if (!X11Window(window_, &display, &id)) return false;
    // The display gives back only a window that lies wholly on the screen.
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GL_GetDrawableSize(window_, &w, &h);
    SDL_Rect screen{};
    const int index = SDL_GetWindowDisplayIndex(window_);
    if (index < 0 || SDL_GetDisplayBounds(index, &screen) != 0) return false;
    return x >= screen.x && y >= screen.y && x + w <= screen.x + screen.w &&
           y + h <= screen.y + screen.h;
}

bool Device::ReadWindowFromDisplay(std::vector<std::uint32_t>& out, LONG width, LONG height) {
    Display* display = nullptr;
    ::Window id = 0;
    if (!window_ || !X11Window(window_, &display, &id)) return false;
    // A window that has gone off the screen since makes the server refuse: trap that.
    XSync(display, False);
    g_xError = 0;
    auto* previous = XSetErrorHandler(TrapXError);
    XImage* image = XGetImage(display, id, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!image) return false;
    const bool ok = !g_xError && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                    image->blue_mask == 0xFF;
    if (ok)
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)] =
                    0xFF000000u | static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return ok;
}
#endif

void Device::ClearDepthAlone(Surface* depth, GLbitfield bits) {
    const GLuint rb = depth->glRenderbuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, depthFbo_);
    if (depthFboAttached_ != rb) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  depth->desc().Format == D3DFMT_D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                       : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, rb);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        depthFboAttached_ = rb;
    }
    glClear(bits);
    dirty_ |= kDirtyFramebuffer;
}

void Device::ApplyPendingDepthClear() {
    Surface* depth = pendingDepth_;
    if (!depth) return;
    pendingDepth_ = nullptr;
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    GlClearDepth(gl_, pendingDepthValue_);
    glClearStencil(pendingStencil_);
    // The clear covered the back buffer, which the depth buffer may exceed.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, static_cast<GLsizei>(params_.BackBufferWidth),
              static_cast<GLsizei>(params_.BackBufferHeight));
    ClearDepthAlone(depth, pendingDepthBits_);
    glDisable(GL_SCISSOR_TEST);
    rasterValid_ = false;
}

void Device::BackBufferToTexture() {
    if (!backInWindow_) return;
    FlushBatch();
    backInWindow_ = false;
    windowHoldoff_ = kWindowHoldoff;
    dirty_ |= kDirtyFramebuffer;
    rasterValid_ = false;
    if (!window_ || !MakeCurrentOn(window_)) {
        MakeCurrent();
        return;
    }
    const GLint w = static_cast<GLint>(params_.BackBufferWidth),
                h = static_cast<GLint>(params_.BackBufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           backBuffer_->glTexture(), 0);
    attachedColor_ = backBuffer_->glTexture();
    attachedLevel_ = 0;
    // A smaller depth buffer left attached by another target would cut the copy to its size.
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    attachedDepth_ = 0;
    depthAttached_ = false;
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The window's rows are bottom first, the texture's top first.
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

}  // namespace gpu
}  // namespace vemtrax
