/*
 * Turns the text screen into plain lines in two passes over its rows: the first finds the last row
 * with contents, the second copies the rows up to it, so blank rows in between survive as bare
 * line feeds.
 */
#include "platform/outputs/text_screen.h"

#include "display/machine.h"

namespace skyloom {

std::string textScreenText() {
    std::string lines;
    if (screen.mode != ScreenMode::text) return lines;
    char buffer[textColumns];
    // Stays -1 on a blank screen, so the copying loop does not run and the result is empty.
    int lastRow = -1;
    for (int row = 0; row < textRows; ++row) {
        if (!textRowContents(row, buffer).empty()) lastRow = row;
    }
    for (int row = 0; row <= lastRow; ++row) {
        const std::string_view text = textRowContents(row, buffer);
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            lines.push_back(byte >= 32 && byte < 127 ? c : ' ');
        }
        lines.push_back('\n');
    }
    return lines;
}

bool printTextScreen(std::FILE* file) {
    if (screen.mode != ScreenMode::text) return std::fflush(file) == 0;
    const std::string lines = textScreenText();
    std::fwrite(lines.data(), 1, lines.size(), file);
    return std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace skyloom
