// The sharp scaler's picture at an exact size, for the page's tests to set
// beside what the browser shows: a picture of EGA colour indices (one byte a
// pixel, rows one after another) on standard input, the scaled picture as
// RGBA bytes on standard output.
// Usage: skyloom_sharp_picture SOURCE_WIDTH SOURCE_HEIGHT WIDTH HEIGHT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display/machine.h"
#include "platform/picture/sharp_scaler.h"

using namespace skyloom;

namespace {

int sizeArgument(const char* text, int largest) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > largest) return 0;
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: skyloom_sharp_picture SOURCE_WIDTH SOURCE_HEIGHT WIDTH HEIGHT\n",
                   stderr);
        return 2;
    }
    const int sourceWidth = sizeArgument(argv[1], 4096);
    const int sourceHeight = sizeArgument(argv[2], 4096);
    const int width = sizeArgument(argv[3], 8192);
    const int height = sizeArgument(argv[4], 8192);
    if (sourceWidth == 0 || sourceHeight == 0 || width == 0 || height == 0) {
        std::fputs("skyloom_sharp_picture: sizes are whole numbers from 1\n", stderr);
        return 2;
    }
    std::vector<uint8_t> source(static_cast<size_t>(sourceWidth) *
                                static_cast<size_t>(sourceHeight));
    if (std::fread(source.data(), 1, source.size(), stdin) != source.size()) {
        std::fputs("skyloom_sharp_picture: standard input holds less than the picture\n", stderr);
        return 1;
    }
    // The palette as the bytes R, G, B, A of one pixel in memory: the scaler
    // blends every byte on its own.
    uint32_t palette[16];
    for (int i = 0; i < 16; ++i) {
        const uint32_t rgb = egaPalette[i];
        palette[i] = 0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
    }
    SharpScaler scaler;
    scaler.configure(sourceWidth, sourceHeight, width, height);
    std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    const Picture picture{source.data(), sourceWidth, sourceHeight, sourceWidth};
    scaler.scale(picture, palette, out.data(), static_cast<std::ptrdiff_t>(width) * 4);
    const size_t bytes = out.size() * sizeof(uint32_t);
    if (std::fwrite(out.data(), 1, bytes, stdout) != bytes || std::fflush(stdout) != 0) {
        std::fputs("skyloom_sharp_picture: cannot write standard output\n", stderr);
        return 1;
    }
    return 0;
}
