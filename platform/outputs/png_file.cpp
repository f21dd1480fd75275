/*
 * Encodes a screen image as a PNG, either as palette indices at its own size or scaled to a given
 * size as 24-bit RGB. Both writers hand a lambda to writePngFile, which opens the file, runs the
 * lambda's libpng calls under one setjmp and turns a failure into a message with the path.
 * Whatever a lambda uses that owns memory is built before that call, since a longjmp out of the
 * lambda runs no destructors.
 */
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/outputs/png_file.h"
#include "platform/picture/sharp_scaler.h"

namespace skyloom {

namespace {

// libpng's own handler prints its complaint; the caller says what failed.
[[noreturn]] void pngFailed(png_structp png, png_const_charp) {
    // The 1 becomes setjmp's return value in writePngFile and sends control to its cleanup branch;
    // libpng requires that an error handler does not return.
    png_longjmp(png, 1);
}

void pngWarned(png_structp, png_const_charp) {}

// Opens the file, makes write's libpng calls under libpng's error jump, and
// finishes the file; false with the file and the reason on any failure.
// write must hold nothing that needs destroying: a failure jumps over it.
template <typename Write>
bool writePngFile(const std::string& path, std::string& error, Write write) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Entered when a create call returned null, or later when a libpng call in write or
    // png_write_end fails and jumps back here. A null png leaves info null too, so png_jmpbuf is
    // not evaluated on a null pointer.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        const int reason = std::ferror(file) != 0 && errno != 0 ? errno : EIO;
        std::fclose(file);
        error = "cannot write " + path + ": " + std::strerror(reason);
        return false;
    }
    png_init_io(png, file);
    write(png, info);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // stdio may still hold the last bytes, so a full disk can show up only at this flush.
    if (std::fclose(file) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool writePng(const std::string& path, const ScreenImage& image, std::string& error) {
    return writePngFile(path, error, [&image](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                     static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color palette[16];
        for (int i = 0; i < 16; ++i) {
            palette[i].red = static_cast<png_byte>(egaPalette[i] >> 16);
            palette[i].green = static_cast<png_byte>(egaPalette[i] >> 8);
            palette[i].blue = static_cast<png_byte>(egaPalette[i]);
        }
        png_set_PLTE(png, info, palette, 16);
        // The pixel's shape as pixels per unit along each axis: more of them
        // across than down makes pixels narrower than tall.
        const PixelAspect aspect = shownPixelAspect(image.width, image.height);
        // The two values are swapped on purpose: a pixel 5 wide and 6 tall fits 6 to a unit across
        // and 5 down, so tall goes to the x axis.
        png_set_pHYs(png, info, static_cast<png_uint_32>(aspect.tall),
                     static_cast<png_uint_32>(aspect.wide), PNG_RESOLUTION_UNKNOWN);
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y)
            png_write_row(png, image.pixels[y]);
    });
}

bool writeShownPng(const std::string& path, const ScreenImage& image, int width, int height,
                   Scaling scaling, std::string& error) {
    SharpScaler scaler;
    scaler.configure(image.width, image.height, width, height, scaling);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    const Picture picture{&image.pixels[0][0], image.width, image.height, pageWidth};
    scaler.scale(picture, egaPalette, pixels.data(), static_cast<std::ptrdiff_t>(width) * 4);
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    return writePngFile(path, error, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint32_t* source = &pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
            for (int x = 0; x < width; ++x) {
                // Each scaled pixel holds red, green and blue from bit 16 down: 0x123456 is stored
                // as the bytes 0x12, 0x34, 0x56.
                row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(source[x] >> 16);
                row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(source[x] >> 8);
                row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(source[x]);
            }
            png_write_row(png, row.data());
        }
    });
}

}  // namespace skyloom
