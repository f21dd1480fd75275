#pragma once
// What --video and --video-size ask for: a file, its format (from the
// file's extension) and the frame size.
#include <cstdint>
#include <string>
#include <string_view>

namespace skyloom {

enum class VideoFormat : uint8_t {
    mp4,   // H.264 in fragmented MP4: plays everywhere, survives being killed
    webm,  // VP9 in WebM, in clusters of a second; seeks once finished
    mkv,   // FFV1 in Matroska, lossless, in clusters; seeks once finished
    gif,   // an animated GIF in exact colours
};

struct VideoRequest {
    std::string path;  // empty: no video
    VideoFormat format = VideoFormat::mp4;
    // 0 until chosen: then the format's default.
    uint32_t width = 0;
    uint32_t height = 0;
};

// The smallest frame keeps every emulated pixel at least one output pixel
// high and wide; the largest keeps a queued frame of pixels within reason.
constexpr uint32_t minVideoWidth = 640;
constexpr uint32_t minVideoHeight = 480;
constexpr uint32_t maxVideoWidth = 4096;
constexpr uint32_t maxVideoHeight = 3072;

// The format a file name asks for, by its extension (any case).
bool videoFormatForPath(std::string_view path, VideoFormat& format);
// WxH within the limits above, both even (H.264 and VP9 halve the colour
// planes); false with a message otherwise.
bool parseVideoSize(std::string_view text, uint32_t& width, uint32_t& height, std::string& error);
// 1280 x 960, or 640 x 480 for a GIF, which is a picture to put in a page.
void defaultVideoSize(VideoFormat format, uint32_t& width, uint32_t& height);

}  // namespace skyloom
