/*
 * Turns painted canvases into encoded packets for MP4, WebM, Matroska and GIF. videoSettings
 * chooses the muxer, encoder, pixel format and time base, and ChunkEncoder opens a codec context
 * from them. Each encode converts the canvas into one reused frame, sends it and drains the
 * packets that are ready; flush ends the stream and drains the rest. For GIF, GifColours turns
 * colours into palette indices. The calls go through ffmpeg()'s table, so the libraries must be
 * loaded first, and the packets handed out belong to the caller.
 */
#include "platform/video/video_encoding.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <memory>

#include "display/machine.h"
#include "lines/erase_lists.h"
#include "platform/video/ffmpeg_library.h"

namespace skyloom {

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, text, sizeof text);
    return text;
}

namespace {

// The pairs of colours that meet on the program's screens: its text screen
// is grey on black, its pages hold black, yellow lines and white text.
struct ColourPair {
    // The height of the source image belongs to the pair, because it sets the scaling ratio and
    // with it the blends between the two colours.
    int sourceHeight;
    uint8_t a, b;
};
// The low four bits are the foreground and the next three the background, the top bit being
// dropped: 0x07 gives 7 on 0.
constexpr uint8_t textForeground = defaultAttribute & 15;
constexpr uint8_t textBackground = (defaultAttribute >> 4) & 7;
constexpr uint8_t yellow = static_cast<uint8_t>(lineColour);
constexpr ColourPair paintedPairs[] = {
    {textImageHeight, textBackground, textForeground},
    {pageHeight, 0, yellow},
    {pageHeight, 0, glyphColour},
    {pageHeight, yellow, glyphColour},
};
// Entries kept free for colours the test pictures did not show.
constexpr int spareEntries = 32;

}  // namespace

// Builds the palette before any real frame is seen: the sixteen EGA colours first, then the blends
// that scaling to this frame size makes of the painted pairs. It paints test images through the
// same VideoCanvas type that encode receives, so the blends are the ones to expect later.
GifColours::GifColours(int frameWidth, int frameHeight) {
    for (int i = 0; i < 16; ++i)
        add(egaPalette[i]);
    auto image = std::make_unique<ScreenImage>();
    ScreenImage& probe = *image;
    bool all[textImageHeight];
    std::fill(std::begin(all), std::end(all), true);
    // Stripes across, stripes down, and a chequer: every edge of the pair,
    // in both orders, at every phase the scaling has at this size.
    for (const ColourPair& pair : paintedPairs) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            probe.width = pageWidth;
            probe.height = pair.sourceHeight;
            for (int y = 0; y < probe.height; ++y) {
                for (int x = 0; x < probe.width; ++x) {
                    const int phase = pattern == 0 ? y : pattern == 1 ? x : x + y;
                    probe.pixels[y][x] = phase % 2 ? pair.b : pair.a;
                }
            }
            VideoCanvas canvas(frameWidth, frameHeight);
            canvas.paint(probe, all);
            for (int y = 0; y < canvas.height(); ++y) {
                const uint32_t* row = canvas.row(y);
                for (int x = 0; x < canvas.width(); ++x) {
                    // At 224 entries the collecting stops, which leaves 32 for indexOf to hand
                    // out. The break leaves only this row's loop, but the later rows stop at the
                    // same test.
                    if (count_ >= 256 - spareEntries) break;
                    // Comparing with the colour just seen spares a map lookup for each pixel of an
                    // even run.
                    if (row[x] != lastColour_ && index_.find(row[x]) == index_.end()) add(row[x]);
                    lastColour_ = row[x];
                }
            }
        }
    }
    // Marks where the prepared colours end; those that indexOf meets later are appended after
    // them.
    baseCount_ = count_;
    // Canvas colours have a zero top byte, so this value matches none of them. Without it the
    // first indexOf could match the last probe colour and return a lastIndex_ that was not set for
    // it.
    lastColour_ = 0xFFFFFFFFu;
}

// Appends without checking for room or duplicates: the caller makes sure that count_ is below 256.
// The map is keyed by the plain colour, while the palette entry gets an opaque alpha, so 0x00AA00
// is stored as 0xFF00AA00.
void GifColours::add(uint32_t rgb) {
    index_.emplace(rgb, static_cast<uint8_t>(count_));
    palette_[count_++] = 0xFF000000u | rgb;
}

// Takes the smallest sum of squared differences over the three colour bytes, the lower index
// winning a tie. For 0x101010, black is at 3 * 16 * 16 = 768 and 0x555555 at 3 * 69 * 69 = 14283,
// so black is the closer of the two.
uint8_t GifColours::nearest(uint32_t rgb) const {
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < count_; ++i) {
        int64_t distance = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int64_t d = static_cast<int64_t>((rgb >> shift) & 0xFF) -
                              static_cast<int64_t>((palette_[i] >> shift) & 0xFF);
            distance += d * d;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

// A known colour keeps its index and a new one takes the next free entry. Once all 256 are taken,
// the nearest stands in; that answer is not put in the map, so the colour is searched for again
// unless it directly repeats.
uint8_t GifColours::indexOf(uint32_t rgb) {
    if (rgb == lastColour_) return lastIndex_;
    const auto found = index_.find(rgb);
    uint8_t index;
    if (found != index_.end()) {
        index = found->second;
    } else if (count_ < 256) {
        index = static_cast<uint8_t>(count_);
        add(rgb);
    } else {
        index = nearest(rgb);
    }
    lastColour_ = rgb;
    lastIndex_ = index;
    return index;
}

VideoSettings videoSettings(const VideoRequest& request, uint32_t refreshHz) {
    VideoSettings s{};
    s.format = request.format;
    s.width = static_cast<int>(request.width);
    s.height = static_cast<int>(request.height);
    s.refreshHz = refreshHz;
    // A chunk is one second of frames, and a tick of the time base is one refresh: at 60 Hz, 60
    // frames and 1/60 s.
    s.chunkFrames = static_cast<int>(refreshHz);
    s.timeBaseDen = static_cast<int>(refreshHz);
    switch (request.format) {
        case VideoFormat::mp4:
            s.muxer = "mp4";
            s.codec = "libx264";
            s.pixelFormat = AV_PIX_FMT_YUV420P;
            break;
        case VideoFormat::webm:
            s.muxer = "webm";
            s.codec = "libvpx-vp9";
            s.pixelFormat = AV_PIX_FMT_YUV420P;
            break;
        case VideoFormat::mkv:
            s.muxer = "matroska";
            s.codec = "ffv1";
            // The canvas's 0x00RRGGBB words, as they lie in memory.
            s.pixelFormat = AV_PIX_FMT_BGR0;
            break;
        case VideoFormat::gif:
            s.muxer = "gif";
            s.codec = "gif";
            s.pixelFormat = AV_PIX_FMT_PAL8;
            // Each frame of a GIF is drawn over the one before: one encoder.
            s.chunkFrames = 0;
            // GIF counts its delays in hundredths of a second, so the pts given to encode must be
            // in that unit for this format.
            s.timeBaseDen = 100;
            break;
    }
    const AVOutputFormat* muxer = ffmpeg().av_guess_format(s.muxer, nullptr, nullptr);
    // Some containers keep the codec's headers once for the whole stream instead of in the
    // packets. open passes this on as a codec flag, and headers() then reads them from extradata.
    s.globalHeader = muxer != nullptr && (muxer->flags & AVFMT_GLOBALHEADER) != 0;
    return s;
}

ChunkEncoder::ChunkEncoder(const VideoSettings& settings) : settings_(settings) {
    // This may be null where FFmpeg was built without the encoder; open reports it, since a
    // constructor has no error to return.
    codec_ = ffmpeg().avcodec_find_encoder_by_name(settings.codec);
    if (settings.format == VideoFormat::gif) {
        gif_ = std::make_unique<GifColours>(settings.width, settings.height);
    }
}

ChunkEncoder::~ChunkEncoder() {
    close();
    ffmpeg().av_frame_free(&frame_);
}

void ChunkEncoder::close() {
    // Freeing also sets context_ to null, so close can be called repeatedly and on an encoder that
    // was never opened.
    ffmpeg().avcodec_free_context(&context_);
}

// Starts a fresh encoder, dropping the previous context and any frames still inside it. The codec
// parameters must be set before avcodec_open2, which reads them.
bool ChunkEncoder::open(int threads, std::string& error) {
    close();
    if (codec_ == nullptr) {
        error = std::string("this FFmpeg has no ") + settings_.codec + " encoder";
        return false;
    }
    context_ = ffmpeg().avcodec_alloc_context3(codec_);
    if (context_ == nullptr) {
        error = "out of memory";
        return false;
    }
    AVCodecContext& c = *context_;
    c.width = settings_.width;
    c.height = settings_.height;
    c.pix_fmt = static_cast<AVPixelFormat>(settings_.pixelFormat);
    c.time_base = AVRational{1, settings_.timeBaseDen};
    c.framerate = AVRational{static_cast<int>(settings_.refreshHz), 1};
    c.sample_aspect_ratio = AVRational{1, 1};
    c.thread_count = threads;
    // The longest gap between key frames is a whole chunk, so the interval forces no second one
    // inside it. GIF's 0 leaves the codec's default.
    if (settings_.chunkFrames > 0) c.gop_size = settings_.chunkFrames;
    if (settings_.globalHeader) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // These tags describe what luma and convertRowPair compute, BT.709 in limited range. The two
    // must change together, or players show the wrong colours.
    if (settings_.pixelFormat == AV_PIX_FMT_YUV420P) {
        c.color_range = AVCOL_RANGE_MPEG;
        c.colorspace = AVCOL_SPC_BT709;
        c.color_primaries = AVCOL_PRI_BT709;
        c.color_trc = AVCOL_TRC_BT709;
    }
    AVDictionary* options = nullptr;
    switch (settings_.format) {
        case VideoFormat::mp4:
            // The fastest of x264's presets: a second of flight in a few
            // milliseconds a core, at a quality where the lines stay clean.
            ffmpeg().av_dict_set(&options, "preset", "ultrafast", 0);
            ffmpeg().av_dict_set(&options, "crf", "20", 0);
            break;
        case VideoFormat::webm:
            ffmpeg().av_dict_set(&options, "deadline", "realtime", 0);
            ffmpeg().av_dict_set(&options, "cpu-used", "8", 0);
            ffmpeg().av_dict_set(&options, "crf", "30", 0);
            // For VP9 a bit rate of 0 makes crf a constant quality instead of a limit under a
            // target rate.
            ffmpeg().av_dict_set(&options, "b", "0", 0);
            ffmpeg().av_dict_set(&options, "lag-in-frames", "0", 0);
            ffmpeg().av_dict_set(&options, "row-mt", "1", 0);
            break;
        case VideoFormat::mkv:
            // FFV1 has slices from level 3 on; they let one frame be coded by several threads.
            ffmpeg().av_dict_set(&options, "level", "3", 0);
            ffmpeg().av_dict_set(&options, "slices", "4", 0);
            break;
        case VideoFormat::gif:
            break;
    }
    const int status = ffmpeg().avcodec_open2(context_, codec_, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether or
    // not the opening succeeded.
    ffmpeg().av_dict_free(&options);
    if (status < 0) {
        error =
            std::string("cannot start the ") + settings_.codec + " encoder: " + ffmpegError(status);
        close();
        return false;
    }
    // The frame is made once and outlives the contexts. Its pixels stay across a reopening, which
    // lets encode go on converting only changed rows.
    if (frame_ == nullptr) {
        frame_ = ffmpeg().av_frame_alloc();
        if (frame_ == nullptr) {
            error = "out of memory";
            return false;
        }
        frame_->format = settings_.pixelFormat;
        frame_->width = settings_.width;
        frame_->height = settings_.height;
        if (ffmpeg().av_frame_get_buffer(frame_, 0) < 0) {
            error = "out of memory";
            return false;
        }
    }
    return true;
}

// Returns a copy, so it outlasts close; it is empty when no encoder is open or the codec made no
// headers.
std::vector<uint8_t> ChunkEncoder::headers() const {
    if (context_ == nullptr || context_->extradata == nullptr) return {};
    return std::vector<uint8_t>(context_->extradata,
                                context_->extradata + context_->extradata_size);
}

bool ChunkEncoder::describe(AVCodecParameters* parameters, std::string& error) const {
    const int status = ffmpeg().avcodec_parameters_from_context(parameters, context_);
    if (status < 0) {
        error = ffmpegError(status);
        return false;
    }
    return true;
}

namespace {

inline uint32_t red(uint32_t p) {
    return (p >> 16) & 0xFF;
}
inline uint32_t green(uint32_t p) {
    return (p >> 8) & 0xFF;
}
inline uint32_t blue(uint32_t p) {
    return p & 0xFF;
}

// BT.709 in the limited range, as players read H.264 and VP9 by default.
inline uint8_t luma(uint32_t p) {
    // The weights add up to 220, so black gives 16 and white (220 * 255 + 128) >> 8 = 219, plus
    // 16, is 235, the ends of the limited range. The 128 rounds.
    return static_cast<uint8_t>(((47 * red(p) + 157 * green(p) + 16 * blue(p) + 128) >> 8) + 16);
}

// One row pair of the frame into its luma rows and its one chroma row.
void convertRowPair(const uint32_t* top, const uint32_t* bottom, int width, uint8_t* yTop,
                    uint8_t* yBottom, uint8_t* u, uint8_t* v) {
    for (int x = 0; x < width; ++x) {
        yTop[x] = luma(top[x]);
        yBottom[x] = luma(bottom[x]);
    }
    for (int x = 0; x < width / 2; ++x) {
        // One chroma sample covers a square of two by two pixels, so the width must be even for
        // the last column to be covered.
        const uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
        const int r = static_cast<int>(red(a) + red(b) + red(c) + red(d));
        const int g = static_cast<int>(green(a) + green(b) + green(c) + green(d));
        const int bl = static_cast<int>(blue(a) + blue(b) + blue(c) + blue(d));
        // The sums hold four pixels, hence a shift by 10 and not 8. Each row of weights adds up to
        // 0, so any grey gives exactly 128. Four pure red pixels have r = 1020, which gives u =
        // 102 and v = 240.
        u[x] = static_cast<uint8_t>(((-26 * r - 87 * g + 113 * bl + 512) >> 10) + 128);
        v[x] = static_cast<uint8_t>(((112 * r - 102 * g - 10 * bl + 512) >> 10) + 128);
    }
}

}  // namespace

// Unless whole is set, rows not marked as changed keep what the frame already holds. That is right
// only if the canvas differs from the last one converted in no other rows. Destination rows are
// found through linesize, as FFmpeg may pad them.
void ChunkEncoder::convert(const VideoCanvas& canvas, bool whole) {
    AVFrame& f = *frame_;
    const int width = canvas.width();
    switch (settings_.pixelFormat) {
        case AV_PIX_FMT_YUV420P:
            for (int y = 0; y + 1 < canvas.height(); y += 2) {
                // The two rows share a chroma row, so a change in either converts both: a change
                // in row 7 redoes rows 6 and 7 and chroma row 3.
                if (!whole && !canvas.rowChanged(y) && !canvas.rowChanged(y + 1)) continue;
                convertRowPair(canvas.row(y), canvas.row(y + 1), width,
                               f.data[0] + static_cast<ptrdiff_t>(y) * f.linesize[0],
                               f.data[0] + static_cast<ptrdiff_t>(y + 1) * f.linesize[0],
                               f.data[1] + static_cast<ptrdiff_t>(y / 2) * f.linesize[1],
                               f.data[2] + static_cast<ptrdiff_t>(y / 2) * f.linesize[2]);
            }
            break;
        case AV_PIX_FMT_BGR0:
            for (int y = 0; y < canvas.height(); ++y) {
                if (!whole && !canvas.rowChanged(y)) continue;
                std::memcpy(f.data[0] + static_cast<ptrdiff_t>(y) * f.linesize[0], canvas.row(y),
                            static_cast<size_t>(width) * sizeof(uint32_t));
            }
            break;
        case AV_PIX_FMT_PAL8:
            for (int y = 0; y < canvas.height(); ++y) {
                if (!whole && !canvas.rowChanged(y)) continue;
                const uint32_t* row = canvas.row(y);
                uint8_t* out = f.data[0] + static_cast<ptrdiff_t>(y) * f.linesize[0];
                for (int x = 0; x < width; ++x)
                    out[x] = gif_->indexOf(row[x]);
            }
            // Copied after the rows, because indexOf may just have added entries. Additions do not
            // move earlier ones, so the indices in skipped rows keep their colours.
            std::memcpy(f.data[1], gif_->palette(), 256 * sizeof(uint32_t));
            break;
        default:
            break;
    }
}

bool ChunkEncoder::encode(const VideoCanvas& canvas, int64_t pts, std::vector<AVPacket*>& packets,
                          std::string& error) {
    // The encoder may still hold the last frame: writing to it then takes a copy first.
    int status = ffmpeg().av_frame_make_writable(frame_);
    if (status < 0) {
        error = ffmpegError(status);
        return false;
    }
    // The first frame is converted whole, since the new buffer holds no picture yet. Later ones
    // rely on the rows kept in the frame, which av_frame_make_writable carries over when it has to
    // copy.
    convert(canvas, !frameFilled_);
    frameFilled_ = true;
    frame_->pts = pts;
    status = ffmpeg().avcodec_send_frame(context_, frame_);
    if (status < 0) {
        error = std::string("the ") + settings_.codec + " encoder failed: " + ffmpegError(status);
        return false;
    }
    // Draining after each frame leaves the encoder ready to accept the next one.
    return drain(packets, error);
}

bool ChunkEncoder::flush(std::vector<AVPacket*>& packets, std::string& error) {
    // A null frame tells the encoder that the stream ends, so it gives up what it still holds. It
    // accepts no further frames until open makes a new context.
    const int status = ffmpeg().avcodec_send_frame(context_, nullptr);
    if (status < 0) {
        error = std::string("the ") + settings_.codec + " encoder failed: " + ffmpegError(status);
        return false;
    }
    return drain(packets, error);
}

namespace {

// Some encoders (FFV1, GIF) write into a buffer of the largest size a frame
// could take, megabytes, and hand it on whole: a packet waiting to be
// written keeps only its own bytes.
bool compact(AVPacket* packet) {
    // Small waste is not worth a copy: a packet of 1000 bytes is left alone in a buffer of up to
    // 67536. One without a buffer has nothing to shrink.
    if (packet->buf == nullptr ||
        packet->buf->size <= static_cast<size_t>(packet->size) * 2 + 65536) {
        return true;
    }
    AVBufferRef* exact =
        ffmpeg().av_buffer_alloc(static_cast<size_t>(packet->size) + AV_INPUT_BUFFER_PADDING_SIZE);
    if (exact == nullptr) return false;
    std::memcpy(exact->data, packet->data, static_cast<size_t>(packet->size));
    // FFmpeg's readers may run a little past the end of the data, so packets carry zeroed padding.
    std::memset(exact->data + packet->size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    // The old buffer is released only after the copy, since packet->data pointed into it. The
    // packet then owns the new one.
    ffmpeg().av_buffer_unref(&packet->buf);
    packet->buf = exact;
    packet->data = exact->data;
    return true;
}

}  // namespace

// Appends packets until the encoder has none ready. Those added before a failure stay in the
// vector, still for the caller to free.
bool ChunkEncoder::drain(std::vector<AVPacket*>& packets, std::string& error) {
    for (;;) {
        AVPacket* packet = ffmpeg().av_packet_alloc();
        if (packet == nullptr) {
            error = "out of memory";
            return false;
        }
        const int status = ffmpeg().avcodec_receive_packet(context_, packet);
        // Both are normal ends: EAGAIN means that more input is needed, EOF that a flushed encoder
        // is empty. The unused packet is freed here.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            ffmpeg().av_packet_free(&packet);
            return true;
        }
        if (status < 0) {
            ffmpeg().av_packet_free(&packet);
            error =
                std::string("the ") + settings_.codec + " encoder failed: " + ffmpegError(status);
            return false;
        }
        // One tick is one refresh in these formats. GIF's ticks are hundredths of a second, so its
        // duration is left as the encoder set it.
        if (settings_.format != VideoFormat::gif) packet->duration = 1;
        if (!compact(packet)) {
            ffmpeg().av_packet_free(&packet);
            error = "out of memory";
            return false;
        }
        packets.push_back(packet);
    }
}

}  // namespace skyloom
