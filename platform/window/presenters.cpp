/*
 * Puts the emulated picture in the window in one of three ways. choosePresenter makes the
 * presenter, by option or after a test of the graphics driver. Two presenters share a path:
 * present checks the output's size, lets its Canvas paint the changed parts, borders and note into
 * 32-bit pixels, and hands the returned rectangles on to SDL. Canvas therefore relies on those
 * pixels lasting from one call to the next, and a new surface or texture has to be painted whole.
 * The third presenter redraws everything through SDL's own scaling.
 */
#include "platform/window/presenters.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/machine.h"
#include "platform/picture/screen_image.h"

namespace skyloom {

namespace {

PixelRect moved(const PixelRect& rect, const PixelRect& by) {
    return {rect.x + by.x, rect.y + by.y, rect.width, rect.height};
}

// pitch is in bytes and may be larger than the row's pixels need, so each row is found through a
// byte pointer. A rectangle without height fills nothing, as for a border that the output does not
// have.
void fillRect(uint32_t* pixels, std::ptrdiff_t pitch, const PixelRect& rect, uint32_t colour) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + y * pitch);
        std::fill(line + rect.x, line + rect.x + rect.width, colour);
    }
}

}  // namespace

// The order matters: borders and picture, then the old note's place, then the new note on top. The
// returned list is dirty_ itself, which the next call clears, and its rectangles may overlap.
const std::vector<PixelRect>& Canvas::paint(const Picture& picture, const PixelRect* changed,
                                            int count, bool whole, const NoteView& note,
                                            uint32_t* pixels, std::ptrdiff_t pitch, int width,
                                            int height, const uint32_t (&palette)[16]) {
    dirty_.clear();
    // The scaler still holds the last picture's size here, so this test has to come before
    // configure. When either size changed, the old pixels and noteBox_ belong to another layout.
    if (width != width_ || height != height_ || picture.width != scaler_.sourceWidth() ||
        picture.height != scaler_.sourceHeight()) {
        whole = true;
    }
    width_ = width;
    height_ = height;
    box_ = letterbox(width, height);
    scaler_.configure(picture.width, picture.height, box_.width, box_.height, scaling_);
    if (box_.width == 0) return dirty_;
    // The scaler counts from the corner of the box, so it gets a pointer to that corner together
    // with the pitch of the whole output.
    uint32_t* origin =
        reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + box_.y * pitch) + box_.x;
    if (whole) {
        // The borders, then the picture.
        const int below = box_.y + box_.height;
        const int right = box_.x + box_.width;
        // With a box of 640 x 480 at 80,10 in an output of 800 x 500, the four strips are rows 0
        // to 9, rows 490 to 499 and, beside the box, columns 0 to 79 and 720 to 799.
        fillRect(pixels, pitch, {0, 0, width, box_.y}, palette[0]);
        fillRect(pixels, pitch, {0, below, width, height - below}, palette[0]);
        fillRect(pixels, pitch, {0, box_.y, box_.x, box_.height}, palette[0]);
        fillRect(pixels, pitch, {right, box_.y, width - right, box_.height}, palette[0]);
        scaler_.scale(picture, palette, origin, pitch);
        add({0, 0, width, height});
        noteBox_ = {};
    } else {
        for (int i = 0; i < count; ++i)
            add(moved(scaler_.scaleArea(picture, palette, changed[i], origin, pitch), box_));
        if (noteBox_.width > 0) {
            // The picture again where the note was, before it is drawn anew.
            const PixelRect under{noteBox_.x - box_.x, noteBox_.y - box_.y, noteBox_.width,
                                  noteBox_.height};
            add(moved(scaler_.scaleArea(picture, palette, scaler_.takenBy(under), origin, pitch),
                      box_));
            noteBox_ = {};
        }
    }
    // The changed rectangles may have painted over the note, so it is drawn and reported again at
    // each call while its alpha is above 0.
    if (note.alpha > 0) {
        const NoteLayout layout = layoutNote(note.text, box_);
        drawNote(note, layout, pixels, pitch, palette[0], palette[15]);
        noteBox_ = layout.box;
        add(noteBox_);
    }
    return dirty_;
}

namespace {

// Whether every colour channel of a 32-bit format is one whole byte, as the
// scaler's mixing needs.
bool byteChannels(const SDL_PixelFormat* format) {
    if (format->BytesPerPixel != 4) return false;
    // The channels may come in any order, so XRGB and BGRX both pass. A 32-bit format with ten
    // bits a channel does not, as its masks are no whole bytes.
    for (Uint32 mask : {format->Rmask, format->Gmask, format->Bmask}) {
        if (mask != 0xFFu && mask != 0xFF00u && mask != 0xFF0000u && mask != 0xFF000000u)
            return false;
    }
    return true;
}

std::vector<SDL_Rect> sdlRects(const std::vector<PixelRect>& rects) {
    std::vector<SDL_Rect> out;
    out.reserve(rects.size());
    for (const PixelRect& r : rects)
        out.push_back({r.x, r.y, r.width, r.height});
    return out;
}

// Writes into the window's own pixels and updates only the rectangles that
// changed: no renderer, no texture, no copy of the whole window per frame.
class SurfacePresenter final : public Presenter {
  public:
    SurfacePresenter(SDL_Window* window, Scaling scaling) : window_(window), canvas_(scaling) {}
    ~SurfacePresenter() override {
        if (staging_ != nullptr) SDL_FreeSurface(staging_);
    }

    void present(const Picture& picture, const PixelRect* changed, int count, bool whole,
                 const NoteView& note) override {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) return;
        // SDL replaces the surface after a resize. The size is compared besides the pointer since
        // a new surface may lie at the old address; its pixels hold nothing of the last frame,
        // hence the whole picture.
        if (surface != surface_ || surface->w != width_ || surface->h != height_) {
            if (!adopt(surface)) return;
            whole = true;
        }
        // A window whose pixels the scaler cannot write gets them through a
        // 32-bit surface of the same size, converted by SDL's blit.
        SDL_Surface* target = staging_ != nullptr ? staging_ : surface;
        // SDL wants some surfaces locked while their pixels are written, and unlocked again before
        // a blit, which is why the lock ends right after paint.
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
        const std::vector<PixelRect>& dirty = canvas_.paint(
            picture, changed, count, whole, note, static_cast<uint32_t*>(target->pixels),
            target->pitch, width_, height_, palette_);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        rects_ = sdlRects(dirty);
        if (staging_ != nullptr) {
            for (SDL_Rect& rect : rects_) {
                // SDL_BlitSurface writes the clipped rectangle back into its last argument; the
                // copy keeps rects_ unchanged for the window update below.
                SDL_Rect into = rect;
                SDL_BlitSurface(staging_, &rect, surface, &into);
            }
        }
        if (whole) {
            SDL_UpdateWindowSurface(window_);
        } else if (!rects_.empty()) {
            SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
        }
    }

    std::string description() const override { return "the window surface"; }

  private:
    // Takes in a new window surface: its size, a staging surface when its channels are not whole
    // bytes, and the 16 colours in the format that gets painted. The window surface stays SDL's
    // and is not freed here; staging_ is this class's own, so the old one is freed first.
    bool adopt(SDL_Surface* surface) {
        surface_ = surface;
        width_ = surface->w;
        height_ = surface->h;
        if (staging_ != nullptr) SDL_FreeSurface(staging_);
        staging_ = nullptr;
        const SDL_PixelFormat* format = surface->format;
        if (!byteChannels(format)) {
            staging_ =
                SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_XRGB8888);
            if (staging_ == nullptr) return false;
            format = staging_->format;
        }
        for (int i = 0; i < 16; ++i) {
            const uint32_t rgb = egaPalette[i];
            // The cast to Uint8 keeps the lowest byte, so 0xAA5500 gives red 0xAA, green 0x55 and
            // blue 0. Mapping the colours once per surface lets the canvas write finished pixels.
            palette_[i] = SDL_MapRGB(format, static_cast<Uint8>(rgb >> 16),
                                     static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
        }
        return true;
    }

    SDL_Window* window_;
    Canvas canvas_;
    SDL_Surface* surface_ = nullptr;
    SDL_Surface* staging_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    uint32_t palette_[16] = {};
    std::vector<SDL_Rect> rects_;
};

// Through SDL's accelerated renderer: the picture is scaled on the processor
// into a texture of the output's size, of which only the changed rectangles
// are uploaded, and the renderer copies it one to one.
class RendererPresenter final : public Presenter {
  public:
    RendererPresenter(SDL_Renderer* renderer, Scaling scaling)
        : renderer_(renderer), canvas_(scaling) {
        for (int i = 0; i < 16; ++i)
            palette_[i] = 0xFF000000u | egaPalette[i];
    }
    ~RendererPresenter() override {
        // SDL frees a renderer's textures along with it, so the texture has to go first. The
        // renderer was handed over at construction and is this class's to destroy.
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }

    void present(const Picture& picture, const PixelRect* changed, int count, bool whole,
                 const NoteView& note) override {
        int width = 0;
        int height = 0;
        if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 ||
            height <= 0) {
            return;
        }
        // The size is remembered only once the texture exists; after a failure texture_ is null
        // and the next call tries again. staging_ is emptied along with a new texture, so
        // everything has to be painted and uploaded.
        if (texture_ == nullptr || width != width_ || height != height_) {
            if (texture_ != nullptr) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
            if (texture_ == nullptr) return;
            width_ = width;
            height_ = height;
            staging_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
            whole = true;
        }
        const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(width) * 4;
        const std::vector<PixelRect>& dirty = canvas_.paint(
            picture, changed, count, whole, note, staging_.data(), pitch, width, height, palette_);
        for (const PixelRect& r : dirty) {
            const SDL_Rect rect{r.x, r.y, r.width, r.height};
            // The source pointer is the rectangle's first pixel, while the pitch stays that of the
            // whole output: at 640 wide, a rectangle at 10,2 starts at 2 x 640 + 10 = 1290.
            SDL_UpdateTexture(texture_, &rect,
                              &staging_[static_cast<size_t>(r.y) * static_cast<size_t>(width) +
                                        static_cast<size_t>(r.x)],
                              static_cast<int>(pitch));
        }
        // SDL does not promise that the back buffer keeps its pixels after a present, so the whole
        // texture is copied even when one small rectangle changed.
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    std::string description() const override {
        SDL_RendererInfo info;
        SDL_GetRendererInfo(renderer_, &info);
        return std::string("SDL's ") + info.name + " renderer";
    }

  private:
    SDL_Renderer* renderer_;
    Canvas canvas_;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    uint32_t palette_[16];
    std::vector<uint32_t> staging_;
};

// SDL's default path, kept as the peer the benchmarks measure against: the
// picture goes into a texture of its own size every frame, and SDL's default
// renderer scales it to the window by nearest pixel. It shows no note.
class SdlDefaultPresenter final : public Presenter {
  public:
    explicit SdlDefaultPresenter(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~SdlDefaultPresenter() override {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }

    void present(const Picture& picture, const PixelRect*, int, bool, const NoteView&) override {
        if (texture_ == nullptr) {
            // Made once, at pageWidth x textImageHeight; a smaller picture fills the top left
            // corner, which all cuts out for the upload and the copy.
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, pageWidth, textImageHeight);
            if (texture_ == nullptr) return;
        }
        for (int y = 0; y < picture.height; ++y) {
            const uint8_t* source = picture.row(y);
            for (int x = 0; x < picture.width; ++x)
                staging_[y][x] = 0xFF000000u | egaPalette[source[x]];
        }
        const SDL_Rect all{0, 0, picture.width, picture.height};
        SDL_UpdateTexture(texture_, &all, &staging_[0][0], sizeof staging_[0]);
        int width = 0;
        int height = 0;
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        const PixelRect box = letterbox(width, height);
        const SDL_Rect target{box.x, box.y, box.width, box.height};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, &all, &target);
        SDL_RenderPresent(renderer_);
    }

    // present ignores the list of changes; false asks the caller for pictures that equal the last
    // one too.
    bool skipsUnchanged() const override { return false; }

    std::string description() const override {
        SDL_RendererInfo info;
        SDL_GetRendererInfo(renderer_, &info);
        return std::string("SDL's ") + info.name + " renderer, every frame whole";
    }

  private:
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    uint32_t staging_[textImageHeight][pageWidth] = {};
};

bool namesSoftwareRasteriser(const char* text) {
    if (text == nullptr) return false;
    // A part of the text is enough, as a driver may add details around the name. The search minds
    // case, hence both spellings of software.
    for (const char* word :
         {"llvmpipe", "softpipe", "software", "Software", "swrast", "SwiftShader"}) {
        if (std::strstr(text, word) != nullptr) return true;
    }
    return false;
}

// Whether SDL's accelerated renderer would draw with the processor: a
// software OpenGL (llvmpipe and its kin) costs far more than writing the
// window's pixels directly. Tried on a hidden window of its own, so that the
// real window stays free for either way.
bool acceleratedRendererIsSoftware() {
    // With no graphics device on this machine OpenGL can only be software;
    // trying it would load and start it for nothing.
    if (access("/dev/dri", F_OK) != 0 && access("/dev/nvidia0", F_OK) != 0) return true;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    if (probe == nullptr) return true;
    // Taken as software until shown otherwise, so a renderer that cannot be made or described
    // counts as software too.
    bool software = true;
    if (SDL_Renderer* renderer = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer, &info) == 0 &&
            (info.flags & SDL_RENDERER_ACCELERATED) != 0 && !namesSoftwareRasteriser(info.name)) {
            software = false;
            // Six letters match SDL's opengl as well as its opengles2. These names do not tell
            // what does the drawing, so the driver's own renderer string decides. It has to be
            // read before the renderer is destroyed, since glGetString needs a current context.
            if (std::strncmp(info.name, "opengl", 6) == 0) {
                using GetString = const unsigned char* (*)(unsigned int);
                constexpr unsigned int glRenderer = 0x1F01;
                auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
                software =
                    getString == nullptr ||
                    namesSoftwareRasteriser(reinterpret_cast<const char*>(getString(glRenderer)));
            }
        }
        SDL_DestroyRenderer(renderer);
    }
    SDL_DestroyWindow(probe);
    return software;
}

std::unique_ptr<Presenter> surfacePresenter(SDL_Window* window, Scaling scaling,
                                            std::string& error) {
    // Without this SDL backs the window's pixels with its accelerated renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Fetched here to learn whether there is one, so that a failure comes with a message; present
    // asks for the surface again and would return silently.
    if (SDL_GetWindowSurface(window) == nullptr) {
        error = std::string("no window surface: ") + SDL_GetError();
        return nullptr;
    }
    return std::make_unique<SurfacePresenter>(window, scaling);
}

SDL_Renderer* createRenderer(SDL_Window* window, Uint32 flags, std::string& error) {
    // SDL reads this hint when a texture is made, so it is set before a presenter can create one.
    // The renderer returned passes to a presenter, whose destructor destroys it.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
    if (renderer == nullptr) error = std::string("no renderer: ") + SDL_GetError();
    return renderer;
}

std::unique_ptr<Presenter> acceleratedPresenter(SDL_Window* window, Scaling scaling,
                                                std::string& error) {
    SDL_Renderer* renderer = createRenderer(window, SDL_RENDERER_ACCELERATED, error);
    if (renderer == nullptr) return nullptr;
    return std::make_unique<RendererPresenter>(renderer, scaling);
}

}  // namespace

std::unique_ptr<Presenter> choosePresenter(SDL_Window* window, Presentation how, Scaling scaling,
                                           std::string& error) {
    switch (how) {
        case Presentation::surface:
            return surfacePresenter(window, scaling, error);
        case Presentation::renderer:
            return acceleratedPresenter(window, scaling, error);
        case Presentation::sdlDefault: {
            // With no flags SDL picks the renderer itself, accelerated or not.
            SDL_Renderer* renderer = createRenderer(window, 0, error);
            if (renderer == nullptr) return nullptr;
            return std::make_unique<SdlDefaultPresenter>(renderer);
        }
        case Presentation::automatic:
            break;
    }
    // When the accelerated renderer cannot be made, the surface is tried next and the first
    // message stays in error; the returned pointer, not the text, tells success.
    if (!acceleratedRendererIsSoftware()) {
        if (auto presenter = acceleratedPresenter(window, scaling, error)) return presenter;
    }
    return surfacePresenter(window, scaling, error);
}

}  // namespace skyloom
