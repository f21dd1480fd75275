/*
 * Formats one frame's flight state as a JSON object on a single line, piece by piece into the
 * fixed buffer of the caller's TraceRecord. Constructing the LineWriter resets the record's
 * length, so one record can serve frame after frame, and each print or put continues at that
 * length.
 */
#include "platform/outputs/trace.h"

#include <cstdarg>
#include <cstdio>

namespace skyloom {

namespace {

class LineWriter {
  public:
    explicit LineWriter(TraceRecord& line) : line_(line) { line_.length = 0; }

    [[gnu::format(printf, 2, 3)]] void print(const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        const int room = TraceRecord::capacity - line_.length;
        const int wrote =
            std::vsnprintf(line_.text + line_.length, static_cast<size_t>(room), format, arguments);
        va_end(arguments);
        // vsnprintf returns the length the full text needs, not what fitted. With room 10 and
        // wrote 25, nine characters count and the tenth byte holds the terminator, so length stays
        // at most capacity - 1 and room never drops below 1.
        if (wrote > 0) line_.length += wrote < room ? wrote : room - 1;
    }
    void put(char c) {
        if (line_.length < TraceRecord::capacity - 1) line_.text[line_.length++] = c;
    }

  private:
    TraceRecord& line_;
};

void writeTriple(LineWriter& out, const char* name, const int16_t (&values)[3]) {
    out.print(",\"%s\":[%d,%d,%d]", name, values[0], values[1], values[2]);
}

// Each byte b of the text stands for the character U+00b.
void writeByteString(LineWriter& out, const RateText& text) {
    out.put('"');
    for (int i = 0; i < text.length; ++i) {
        const uint8_t byte = text.byte(i);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            out.put(static_cast<char>(byte));
        } else {
            out.print("\\u%04x", byte);
        }
    }
    out.put('"');
}

}  // namespace

void formatTraceRecord(TraceRecord& line, uint32_t frame, const FlightSnapshot& s, bool quit) {
    LineWriter out(line);
    out.print("{\"frame\":%u,\"key\":[", frame);
    for (int i = 0; i < s.key.length; ++i)
        out.print(i ? ",%u" : "%u", s.key.byte(i));
    out.print("],\"pitch\":%d,\"yaw\":%d,\"pitchRate\":%d,\"yawRate\":%d,\"speed\":%d", s.pitch,
              s.yaw, s.pitchRate, s.yawRate, s.speed);
    writeTriple(out, "craft", s.craft);
    writeTriple(out, "viewer", s.viewer);
    writeTriple(out, "viewerVel", s.viewerVel);
    out.print(",\"autoCenter\":%d,\"activePage\":%d,\"lines\":[", s.autoCenter, s.activePage);
    for (int i = 0; i < s.lineCount; ++i) {
        out.print("%s[%d,%d,%d,%d]", i ? "," : "", s.lines[i][0], s.lines[i][1], s.lines[i][2],
                  s.lines[i][3]);
    }
    out.print("],\"rateText\":");
    writeByteString(out, s.rateText);
    if (quit) out.print(",\"quit\":true");
    out.print("}\n");
}

}  // namespace skyloom
