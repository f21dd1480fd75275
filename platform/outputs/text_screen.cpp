#include "platform/outputs/text_screen.h"

#include "display/machine.h"

namespace skyloom {

bool printTextScreen(std::FILE* file) {
    if (screen.mode != ScreenMode::text) return std::fflush(file) == 0;
    char buffer[textColumns];
    int lastRow = -1;
    for (int row = 0; row < textRows; ++row) {
        if (!textRowContents(row, buffer).empty()) lastRow = row;
    }
    for (int row = 0; row <= lastRow; ++row) {
        const std::string_view text = textRowContents(row, buffer);
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            std::fputc(byte >= 32 && byte < 127 ? byte : ' ', file);
        }
        std::fputc('\n', file);
    }
    return std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace skyloom
