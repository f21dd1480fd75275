#pragma once
// The encoding half of a video: the settings of each format, and one
// encoder that turns painted frames into packets.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/outputs/video_request.h"
#include "platform/picture/video_canvas.h"

struct AVCodec;
struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
struct AVRational;

namespace skyloom {

// "No space left on device" and the like, for an FFmpeg error code.
std::string ffmpegError(int code);

// The colours of a GIF. A GIF holds at most 256 colours, and a sharp picture
// blends the colours on either side of an edge, so the palette cannot be the
// 16 EGA colours alone. It holds those, and beside them every blend the
// canvas makes of the colours the program paints on its screens (grey text
// on black; white text, yellow lines and black on a page), found by painting
// test pictures of each pair at this frame size: so every pixel of the GIF is
// exactly the colour of the canvas, and the picture stays as sharp as the
// video's. Nearest scaling would need only the 16 colours, but it makes rows
// of uneven height (350 rows into 480), which is what sharp scaling is for.
// A colour outside the palette (only where both axes blend at once, in a
// corner) takes a free entry for the rest of the file; with none left, the
// nearest entry.
class GifColours {
  public:
    explicit GifColours(int frameWidth, int frameHeight);
    uint8_t indexOf(uint32_t rgb);
    // 256 entries as FFmpeg's palettes hold them, 0xAARRGGBB.
    const uint32_t* palette() const { return palette_; }
    int baseCount() const { return baseCount_; }

  private:
    void add(uint32_t rgb);
    uint8_t nearest(uint32_t rgb) const;

    uint32_t palette_[256] = {};
    int count_ = 0;
    int baseCount_ = 0;
    std::unordered_map<uint32_t, uint8_t> index_;
    uint32_t lastColour_ = 0xFFFFFFFFu;
    uint8_t lastIndex_ = 0;
};

struct VideoSettings {
    VideoFormat format;
    int width;
    int height;
    uint32_t refreshHz;
    const char* muxer;
    const char* codec;
    int pixelFormat;  // an AVPixelFormat
    // Frames between key frames, and so the length of one encoder's chunk;
    // 0 for one chunk over the whole file.
    int chunkFrames;
    // The codec's clock: 1/refreshHz, or centiseconds for a GIF.
    int timeBaseDen;
    bool globalHeader;
};

VideoSettings videoSettings(const VideoRequest& request, uint32_t refreshHz);

// One encoder over one chunk of frames. Each chunk begins with a key frame,
// so chunks can be encoded side by side and written one after another.
class ChunkEncoder {
  public:
    explicit ChunkEncoder(const VideoSettings& settings);
    ~ChunkEncoder();
    ChunkEncoder(const ChunkEncoder&) = delete;
    ChunkEncoder& operator=(const ChunkEncoder&) = delete;

    // Opens a fresh encoder; threads is FFmpeg's thread count for it.
    bool open(int threads, std::string& error);
    // The stream headers the muxer needs (H.264's SPS and PPS, FFV1's setup).
    std::vector<uint8_t> headers() const;
    // The open encoder's stream description, for the muxer.
    bool describe(AVCodecParameters* parameters, std::string& error) const;
    // Encodes the canvas as the frame at pts; packets come out in order.
    bool encode(const VideoCanvas& canvas, int64_t pts, std::vector<AVPacket*>& packets,
                std::string& error);
    // The end of the chunk: the packets still inside the encoder.
    bool flush(std::vector<AVPacket*>& packets, std::string& error);
    void close();

  private:
    void convert(const VideoCanvas& canvas, bool whole);
    bool drain(std::vector<AVPacket*>& packets, std::string& error);

    const VideoSettings& settings_;
    const AVCodec* codec_ = nullptr;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    bool frameFilled_ = false;
    std::unique_ptr<GifColours> gif_;
};

}  // namespace skyloom
