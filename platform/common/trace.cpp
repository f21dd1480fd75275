/*
 * Writes flight state as JSON text, one object per line, straight to a stdio stream.
 * writeTraceLine emits the members in a fixed order and calls the helpers for the vectors and the
 * byte string. The punctuation is spread over the format strings, so a member that is added or
 * moved must keep commas and brackets matched.
 */
#include "platform/common/trace.h"

#include <cerrno>
#include <cstring>

namespace skyloom {

namespace {

// Begins with a comma, so it can't write an object's first member.
void writeTriple(std::FILE* file, const char* name, const int16_t (&values)[3]) {
    std::fprintf(file, ",\"%s\":[%d,%d,%d]", name, values[0], values[1], values[2]);
}

// Each byte b of the text stands for the character U+00b.
void writeByteString(std::FILE* file, const RateText& text) {
    std::fputc('"', file);
    for (int i = 0; i < text.length; ++i) {
        const uint8_t byte = text.byte(i);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            std::fputc(byte, file);
        } else {
            std::fprintf(file, "\\u%04x", byte);
        }
    }
    std::fputc('"', file);
}

}  // namespace

std::FILE* openTraceFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "skyloom: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    }
    return file;
}

void writeTraceLine(std::FILE* file, uint32_t frame, const FlightSnapshot& s, bool quit) {
    std::fprintf(file, "{\"frame\":%u,\"key\":[", frame);
    for (int i = 0; i < s.key.length; ++i)
        std::fprintf(file, i ? ",%u" : "%u", s.key.byte(i));
    std::fprintf(file, "],\"pitch\":%d,\"yaw\":%d,\"pitchRate\":%d,\"yawRate\":%d,\"speed\":%d",
                 s.pitch, s.yaw, s.pitchRate, s.yawRate, s.speed);
    writeTriple(file, "craft", s.craft);
    writeTriple(file, "viewer", s.viewer);
    writeTriple(file, "viewerVel", s.viewerVel);
    std::fprintf(file, ",\"autoCenter\":%d,\"activePage\":%d,\"lines\":[", s.autoCenter,
                 s.activePage);
    for (int i = 0; i < s.lineCount; ++i) {
        std::fprintf(file, "%s[%d,%d,%d,%d]", i ? "," : "", s.lines[i][0], s.lines[i][1],
                     s.lines[i][2], s.lines[i][3]);
    }
    std::fputs("],\"rateText\":", file);
    writeByteString(file, s.rateText);
    // Written only when true, so a reader must take its absence as false.
    if (quit) std::fputs(",\"quit\":true", file);
    std::fputs("}\n", file);
}

}  // namespace skyloom
