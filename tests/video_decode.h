#pragma once
// Reads a video back with FFmpeg's libraries, as a player would, and a
// paletted PNG screenshot back into a screen image: what the video tests
// compare.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/picture/screen_image.h"

namespace skyloom::testing {

struct DecodedVideo {
    std::string error;  // empty when the file opened and decoded to its end
    std::string codec;
    int width = 0;
    int height = 0;
    AVRational timeBase{0, 1};
    AVRational frameRate{0, 1};
    std::vector<int64_t> pts;                        // every decoded frame's, in timeBase
    std::vector<int64_t> packetDurations;            // in timeBase
    double durationSeconds = NAN;                    // what the file says, if it says
    bool matroskaCues = false;                       // a Matroska file's index (Cues)
    std::map<size_t, std::vector<uint32_t>> frames;  // the frames asked for, 0x00RRGGBB
};

inline uint32_t clampByte(double value) {
    const long rounded = std::lround(value);
    return static_cast<uint32_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

// The decoded frame as 0x00RRGGBB; YUV is read as BT.709 in the limited
// range, what the file says it holds.
inline std::vector<uint32_t> frameColours(const AVFrame& frame) {
    std::vector<uint32_t> out(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            uint32_t& pixel = out[static_cast<size_t>(y) * static_cast<size_t>(frame.width) +
                                  static_cast<size_t>(x)];
            if (frame.format == AV_PIX_FMT_YUV420P) {
                const double luma = frame.data[0][y * frame.linesize[0] + x] - 16.0;
                const double cb = frame.data[1][(y / 2) * frame.linesize[1] + x / 2] - 128.0;
                const double cr = frame.data[2][(y / 2) * frame.linesize[2] + x / 2] - 128.0;
                const double ys = luma * 255.0 / 219.0;
                const double r = ys + 1.5748 * cr * 255.0 / 224.0;
                const double g = ys - (0.1873 * cb + 0.4681 * cr) * 255.0 / 224.0;
                const double b = ys + 1.8556 * cb * 255.0 / 224.0;
                pixel = clampByte(r) << 16 | clampByte(g) << 8 | clampByte(b);
            } else {
                // bgr0 and bgra: the bytes of a little-endian 0xAARRGGBB word.
                uint32_t word;
                std::memcpy(&word, frame.data[0] + y * frame.linesize[0] + 4 * x, 4);
                pixel = word & 0xFFFFFFu;
            }
        }
    }
    return out;
}

// How many packets the file holds, counting no further than `limit`: cheap
// enough to watch a file as it grows.
inline size_t countPackets(const std::string& path, size_t limit) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
    AVPacket* packet = av_packet_alloc();
    size_t count = 0;
    while (count < limit && av_read_frame(format, packet) >= 0) {
        ++count;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return count;
}

// Decodes the whole file, keeping the frames asked for and the last
// `keepLast` frames.
inline DecodedVideo decodeVideo(const std::string& path, const std::set<size_t>& keep = {},
                                size_t keepLast = 0) {
    DecodedVideo video;
    // A cut-off file is expected here: its last packet is the test's to judge.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        video.error = "cannot open " + path;
        return video;
    }
    const AVStream* stream = format->streams[0];
    // Read before the stream is probed, which may work a duration out.
    if (format->duration != AV_NOPTS_VALUE) {
        video.durationSeconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    // The Cues element, which a finished Matroska file writes after its
    // clusters: the index a player seeks by.
    if (std::strcmp(format->iformat->name, "matroska,webm") == 0) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::vector<uint8_t> tail(65536);
        if (file != nullptr) {
            std::fseek(file, 0, SEEK_END);
            const long size = std::ftell(file);
            const long from =
                size > static_cast<long>(tail.size()) ? size - static_cast<long>(tail.size()) : 0;
            std::fseek(file, from, SEEK_SET);
            tail.resize(std::fread(tail.data(), 1, tail.size(), file));
            std::fclose(file);
        }
        static constexpr uint8_t cues[] = {0x1C, 0x53, 0xBB, 0x6B};
        video.matroskaCues =
            std::search(tail.begin(), tail.end(), std::begin(cues), std::end(cues)) != tail.end();
    }
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    context->thread_count = 0;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        video.error = "cannot decode " + path;
        avcodec_free_context(&context);
        avformat_close_input(&format);
        return video;
    }
    video.codec = codec->name;
    video.width = stream->codecpar->width;
    video.height = stream->codecpar->height;
    video.timeBase = stream->time_base;
    video.frameRate = stream->r_frame_rate;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            const size_t index = video.pts.size();
            video.pts.push_back(frame->best_effort_timestamp);
            if (keep.count(index) != 0 || keepLast != 0) video.frames[index] = frameColours(*frame);
            if (keepLast != 0 && index >= keepLast && keep.count(index - keepLast) == 0) {
                video.frames.erase(index - keepLast);
            }
            av_frame_unref(frame);
        }
    };
    int status;
    while ((status = av_read_frame(format, packet)) >= 0) {
        video.packetDurations.push_back(packet->duration);
        if (avcodec_send_packet(context, packet) < 0) video.error = "a packet would not decode";
        av_packet_unref(packet);
        receive();
    }
    avcodec_send_packet(context, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return video;
}

// A screenshot as the program writes it: 8-bit indices into the EGA palette.
inline bool readScreenshot(const std::string& path, ScreenImage& image) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    const bool indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
                         png_get_bit_depth(png, info) == 8 && image.width == pageWidth &&
                         image.height <= textImageHeight;
    if (indexed) {
        for (int y = 0; y < image.height; ++y)
            png_read_row(png, image.pixels[y], nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return indexed;
}

}  // namespace skyloom::testing
