/*
 * Interprets the choice of a video file: the path's extension picks the format, and a WIDTHxHEIGHT
 * text or a default for the format gives the size. The two functions that can refuse their input
 * set the output arguments only on success, so a caller's earlier values survive a refusal.
 */
#include "platform/outputs/video_request.h"

#include "platform/input/decimal.h"

namespace skyloom {

namespace {

// Folds ASCII capitals in text only, so lower must already be in lower case: "MP4" matches "mp4".
bool sameLetters(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

bool videoFormatForPath(std::string_view path, VideoFormat& format) {
    const size_t slash = path.rfind('/');
    // The dot is sought after the last slash, so "clips.gif/take" has no extension, while
    // "take.old.WEBM" gives "WEBM".
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A name that is only an extension (".mp4") names no video file.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    constexpr struct {
        std::string_view extension;
        VideoFormat format;
    } formats[] = {{"mp4", VideoFormat::mp4},
                   {"webm", VideoFormat::webm},
                   {"mkv", VideoFormat::mkv},
                   {"gif", VideoFormat::gif}};
    for (const auto& known : formats) {
        if (sameLetters(extension, known.extension)) {
            format = known.format;
            return true;
        }
    }
    return false;
}

bool parseVideoSize(std::string_view text, uint32_t& width, uint32_t& height, std::string& error) {
    const size_t x = text.find('x');
    uint32_t w = 0;
    uint32_t h = 0;
    // The test for a missing x must come first: with npos, x + 1 would wrap to 0 and the whole
    // text would be read as the height.
    if (x == std::string_view::npos || !parseDecimal(text.substr(0, x), 1, 100000, w) ||
        !parseDecimal(text.substr(x + 1), 1, 100000, h)) {
        error =
            "--video-size takes WIDTHxHEIGHT, such as 1280x960, not '" + std::string(text) + "'";
        return false;
    }
    // 1281x960 is refused here for its odd width.
    if (w < minVideoWidth || h < minVideoHeight || w > maxVideoWidth || h > maxVideoHeight ||
        w % 2 != 0 || h % 2 != 0) {
        error = "--video-size takes even sizes from " + std::to_string(minVideoWidth) + "x" +
                std::to_string(minVideoHeight) + " to " + std::to_string(maxVideoWidth) + "x" +
                std::to_string(maxVideoHeight) + ", not '" + std::string(text) + "'";
        return false;
    }
    width = w;
    height = h;
    return true;
}

void defaultVideoSize(VideoFormat format, uint32_t& width, uint32_t& height) {
    // Both defaults are 4:3.
    width = format == VideoFormat::gif ? 640 : 1280;
    height = format == VideoFormat::gif ? 480 : 960;
}

}  // namespace skyloom
