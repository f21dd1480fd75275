#pragma once
// FFmpeg's libraries, loaded when a video is first asked for rather than
// when the program starts: they bring in well over a hundred shared
// libraries, whose loading would cost every run that records nothing, and
// a machine without them still runs everything but video.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <string>

namespace skyloom {

// The functions the recorder calls, each looked up by its own name.
#define SKYLOOM_FFMPEG_FUNCTIONS(F)    \
    F(av_buffer_alloc)                 \
    F(av_buffer_unref)                 \
    F(av_dict_free)                    \
    F(av_dict_set)                     \
    F(av_frame_alloc)                  \
    F(av_frame_free)                   \
    F(av_frame_get_buffer)             \
    F(av_frame_make_writable)          \
    F(av_guess_format)                 \
    F(av_log_set_level)                \
    F(av_opt_set_int)                  \
    F(av_packet_alloc)                 \
    F(av_packet_free)                  \
    F(av_packet_rescale_ts)            \
    F(av_strerror)                     \
    F(av_write_frame)                  \
    F(av_write_trailer)                \
    F(avcodec_alloc_context3)          \
    F(avcodec_find_encoder_by_name)    \
    F(avcodec_free_context)            \
    F(avcodec_open2)                   \
    F(avcodec_parameters_from_context) \
    F(avcodec_receive_packet)          \
    F(avcodec_send_frame)              \
    F(avformat_alloc_output_context2)  \
    F(avformat_free_context)           \
    F(avformat_new_stream)             \
    F(avformat_write_header)           \
    F(avio_closep)                     \
    F(avio_open)

struct FfmpegLibrary {
#define SKYLOOM_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    SKYLOOM_FFMPEG_FUNCTIONS(SKYLOOM_FFMPEG_POINTER)
#undef SKYLOOM_FFMPEG_POINTER
};

// Loads the libraries of the major versions this program was built with,
// once for the whole run; false with the reason when they cannot be loaded.
bool loadFfmpeg(std::string& error);
// The functions, once loadFfmpeg has succeeded.
const FfmpegLibrary& ffmpeg();

}  // namespace skyloom
