/*
 * Encodes a screen image as a PNG of palette indices through libpng, top row first. A libpng error
 * jumps back to the one cleanup branch in writePng, which frees the structs, closes the file and
 * words the message. A failure can leave a partial file at the path.
 */
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/common/screen_image.h"

namespace skyloom {

namespace {

// libpng's own handler prints its complaint; the caller says what failed.
[[noreturn]] void pngFailed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void pngWarned(png_structp, png_const_charp) {}

}  // namespace

bool writePng(const std::string& path, const ScreenImage& image, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info covers both failed allocations and is tested first, because png_jmpbuf needs a
    // live png. Later libpng errors land here too.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        // Taken before fclose, which may change errno; a failure outside the stream is reported as
        // EIO.
        const int reason = std::ferror(file) != 0 && errno != 0 ? errno : EIO;
        std::fclose(file);
        error = "cannot write " + path + ": " + std::strerror(reason);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        // The casts keep the low byte: 0xAA5500 gives 0xAA, 0x55 and 0x00.
        palette[i].red = static_cast<png_byte>(egaPalette[i] >> 16);
        palette[i].green = static_cast<png_byte>(egaPalette[i] >> 8);
        palette[i].blue = static_cast<png_byte>(egaPalette[i]);
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.pixels[y]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace skyloom
