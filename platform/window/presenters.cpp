#include "platform/window/presenters.h"

#include <cstring>
#include <vector>

#include "display/machine.h"

namespace skyloom {

namespace {

// Nearest-neighbour scaling of a picture into an output rectangle: for each
// output column and row, the source column and row it shows. Every source
// pixel keeps a sharp edge; with a size that is not a whole multiple some
// pixels are one output pixel wider than others.
class ScaleMap {
  public:
    void fit(int sourceWidth, int sourceHeight, const PixelRect& output) {
        if (sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ &&
            output.width == output_.width && output.height == output_.height &&
            output.x == output_.x && output.y == output_.y) {
            return;
        }
        sourceWidth_ = sourceWidth;
        sourceHeight_ = sourceHeight;
        output_ = output;
        columns_.resize(static_cast<size_t>(output.width));
        rows_.resize(static_cast<size_t>(output.height));
        for (int x = 0; x < output.width; ++x)
            columns_[x] = x * sourceWidth / output.width;
        for (int y = 0; y < output.height; ++y)
            rows_[y] = y * sourceHeight / output.height;
    }
    const PixelRect& output() const { return output_; }
    int column(int x) const { return columns_[x]; }
    int row(int y) const { return rows_[y]; }
    // The output rectangle (in output coordinates) that shows a source rectangle.
    PixelRect covering(const PixelRect& source) const {
        const int left = firstShowing(source.x, sourceWidth_, output_.width);
        const int right = firstShowing(source.x + source.width, sourceWidth_, output_.width);
        const int top = firstShowing(source.y, sourceHeight_, output_.height);
        const int bottom = firstShowing(source.y + source.height, sourceHeight_, output_.height);
        return {output_.x + left, output_.y + top, right - left, bottom - top};
    }

  private:
    // The first output position whose source position is at least s.
    static int firstShowing(int s, int sourceSize, int outputSize) {
        return static_cast<int>((static_cast<int64_t>(s) * outputSize + sourceSize - 1) /
                                sourceSize);
    }

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    PixelRect output_;
    std::vector<int> columns_;
    std::vector<int> rows_;
};

// Scales the part of the picture that an output rectangle shows into 32-bit
// pixels; rows that show the same source row are copied.
void scaleInto(const Picture& picture, const ScaleMap& map, const PixelRect& area,
               const uint32_t (&palette)[16], uint8_t* pixels, int pitch) {
    const PixelRect& out = map.output();
    int previousRow = -1;
    uint32_t* previous = nullptr;
    for (int y = area.y; y < area.y + area.height; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * pitch);
        const int sourceRow = map.row(y - out.y);
        if (sourceRow == previousRow) {
            std::memcpy(line + area.x, previous + area.x, static_cast<size_t>(area.width) * 4);
            continue;
        }
        const uint8_t* source = picture.row(sourceRow);
        for (int x = area.x; x < area.x + area.width; ++x) {
            line[x] = palette[source[map.column(x - out.x)]];
        }
        previousRow = sourceRow;
        previous = line;
    }
}

// Writes into the window's own pixels and updates only the rectangles that
// changed: no renderer, no texture, no copy of the whole window per frame.
class SurfacePresenter final : public Presenter {
  public:
    explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

    void present(const Picture& picture, const PixelRect* changed, int count, bool whole) override {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) return;
        if (surface != surface_ || surface->w != width_ || surface->h != height_) {
            surface_ = surface;
            width_ = surface->w;
            height_ = surface->h;
            for (int i = 0; i < 16; ++i) {
                const uint32_t rgb = egaPalette[i];
                palette_[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(rgb >> 16),
                                         static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
            }
            whole = true;
        }
        map_.fit(picture.width, picture.height, letterbox(width_, height_));
        if (map_.output().width == 0) return;
        if (surface->format->BytesPerPixel != 4) {
            presentConverted(picture);
            return;
        }
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        auto* pixels = static_cast<uint8_t*>(surface->pixels);
        if (whole) {
            SDL_FillRect(surface, nullptr, palette_[0]);
            scaleInto(picture, map_, map_.output(), palette_, pixels, surface->pitch);
        } else {
            rects_.clear();
            for (int i = 0; i < count; ++i) {
                const PixelRect area = map_.covering(changed[i]);
                if (area.width <= 0 || area.height <= 0) continue;
                scaleInto(picture, map_, area, palette_, pixels, surface->pitch);
                rects_.push_back({area.x, area.y, area.width, area.height});
            }
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (whole) {
            SDL_UpdateWindowSurface(window_);
        } else if (!rects_.empty()) {
            SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
        }
    }

    std::string description() const override { return "the window surface"; }

  private:
    // A window whose pixels are not 32 bits wide gets a whole 32-bit picture
    // blitted into it, converted by SDL.
    void presentConverted(const Picture& picture) {
        SDL_Surface* staging =
            SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_XRGB8888);
        if (staging == nullptr) return;
        uint32_t palette[16];
        for (int i = 0; i < 16; ++i)
            palette[i] = egaPalette[i];
        SDL_FillRect(staging, nullptr, 0);
        scaleInto(picture, map_, map_.output(), palette, static_cast<uint8_t*>(staging->pixels),
                  staging->pitch);
        SDL_BlitSurface(staging, nullptr, surface_, nullptr);
        SDL_FreeSurface(staging);
        SDL_UpdateWindowSurface(window_);
    }

    SDL_Window* window_;
    SDL_Surface* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    uint32_t palette_[16] = {};
    ScaleMap map_;
    std::vector<SDL_Rect> rects_;
};

// Through an SDL renderer: the picture goes into a texture of its own size,
// and the renderer scales it to the window, sharp (nearest pixel). The
// accelerated renderer is the choice on a real graphics processor. Run as
// SDL's default path it also stands for the usual way an SDL program
// presents: the whole texture renewed and presented every frame.
class RendererPresenter final : public Presenter {
  public:
    RendererPresenter(SDL_Renderer* renderer, bool everyFrame)
        : renderer_(renderer), everyFrame_(everyFrame) {}
    ~RendererPresenter() override {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }

    void present(const Picture& picture, const PixelRect* changed, int count, bool whole) override {
        if (texture_ == nullptr) {
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, pageWidth, textImageHeight);
            if (texture_ == nullptr) return;
            whole = true;
        }
        if (whole || everyFrame_) {
            const PixelRect all{0, 0, picture.width, picture.height};
            upload(picture, all);
        } else {
            for (int i = 0; i < count; ++i)
                upload(picture, changed[i]);
        }
        int width = 0;
        int height = 0;
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        const PixelRect box = letterbox(width, height);
        const SDL_Rect source{0, 0, picture.width, picture.height};
        const SDL_Rect target{box.x, box.y, box.width, box.height};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, &source, &target);
        SDL_RenderPresent(renderer_);
    }

    bool skipsUnchanged() const override { return !everyFrame_; }

    std::string description() const override {
        SDL_RendererInfo info;
        SDL_GetRendererInfo(renderer_, &info);
        return std::string("SDL's ") + info.name + " renderer" +
               (everyFrame_ ? ", every frame whole" : "");
    }

  private:
    void upload(const Picture& picture, const PixelRect& area) {
        for (int y = area.y; y < area.y + area.height; ++y) {
            const uint8_t* source = picture.row(y);
            for (int x = area.x; x < area.x + area.width; ++x) {
                staging_[y][x] = 0xFF000000u | egaPalette[source[x]];
            }
        }
        const SDL_Rect rect{area.x, area.y, area.width, area.height};
        SDL_UpdateTexture(texture_, &rect, &staging_[area.y][area.x], sizeof staging_[0]);
    }

    SDL_Renderer* renderer_;
    bool everyFrame_;
    SDL_Texture* texture_ = nullptr;
    uint32_t staging_[textImageHeight][pageWidth] = {};
};

bool namesSoftwareRasteriser(const char* text) {
    if (text == nullptr) return false;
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
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    if (probe == nullptr) return true;
    bool software = true;
    if (SDL_Renderer* renderer = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer, &info) == 0 &&
            (info.flags & SDL_RENDERER_ACCELERATED) != 0 && !namesSoftwareRasteriser(info.name)) {
            software = false;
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

std::unique_ptr<Presenter> surfacePresenter(SDL_Window* window, std::string& error) {
    // Without this SDL backs the window's pixels with its accelerated renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window) == nullptr) {
        error = std::string("no window surface: ") + SDL_GetError();
        return nullptr;
    }
    return std::make_unique<SurfacePresenter>(window);
}

std::unique_ptr<Presenter> rendererPresenter(SDL_Window* window, Uint32 flags, bool everyFrame,
                                             std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
    if (renderer == nullptr) {
        error = std::string("no renderer: ") + SDL_GetError();
        return nullptr;
    }
    return std::make_unique<RendererPresenter>(renderer, everyFrame);
}

}  // namespace

std::unique_ptr<Presenter> choosePresenter(SDL_Window* window, Presentation how,
                                           std::string& error) {
    switch (how) {
        case Presentation::surface:
            return surfacePresenter(window, error);
        case Presentation::renderer:
            return rendererPresenter(window, SDL_RENDERER_ACCELERATED, false, error);
        case Presentation::sdlDefault:
            return rendererPresenter(window, 0, true, error);
        case Presentation::automatic:
            break;
    }
    if (!acceleratedRendererIsSoftware()) {
        if (auto presenter = rendererPresenter(window, SDL_RENDERER_ACCELERATED, false, error)) {
            return presenter;
        }
    }
    return surfacePresenter(window, error);
}

}  // namespace skyloom
