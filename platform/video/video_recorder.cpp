// The recorder's pipeline. The host's thread packs each shown screen and
// queues it. The frames fall into chunks of one second, each beginning with
// a key frame; worker threads take a chunk each and paint, convert and
// encode its frames with an encoder of their own, and one more thread writes
// the chunks' packets to the file in order. With time virtual the chunks
// are encoded side by side on as many cores as there are workers; with time
// real, two workers keep up with the retrace many times over.
#include "platform/video/video_recorder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "platform/outputs/record_file.h"
#include "platform/video/ffmpeg_library.h"
#include "platform/video/video_encoding.h"
#include "platform/video/video_frames.h"

namespace skyloom {

bool videoAvailable(std::string& why) {
    return loadFfmpeg(why);
}

namespace {

struct QueuedFrame {
    PackedScreen screen;
    int64_t pts = 0;
};

struct Chunk {
    std::deque<QueuedFrame> frames;  // waiting for the worker
    bool inputClosed = false;        // the host has moved on to the next chunk
    std::vector<AVPacket*> packets;  // encoded, waiting for the writer
    bool encoded = false;            // the worker has flushed its encoder
    Chunk() = default;
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    ~Chunk() {
        for (AVPacket*& packet : packets)
            ffmpeg().av_packet_free(&packet);
    }
};

// Browsers show a GIF frame of less than 2 centiseconds for 10.
constexpr uint64_t gifFramesPerSecond = 50;

// The cores this process may run on (taskset, a container's share).
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 16);
}

// What one encoder holds at the request's size, measured with Debian's
// FFmpeg 5.1: x264 some 24 bytes a pixel, VP9 some 76, and FFV1 keeps a
// zeroed buffer of 148 bytes a pixel for its largest possible frame.
size_t encoderBytes(const VideoSettings& settings) {
    const size_t pixels =
        static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height);
    switch (settings.format) {
        case VideoFormat::mp4:
            return pixels * 24;
        case VideoFormat::webm:
            return pixels * 76;
        case VideoFormat::mkv:
            return pixels * 160;
        case VideoFormat::gif:
            break;
    }
    return pixels * 8;
}

}  // namespace

class VideoRecorder::Pipeline {
  public:
    Pipeline(const VideoRequest& request, uint32_t refreshHz, VideoPacing pacing)
        : request_(request),
          pacing_(pacing),
          settings_(videoSettings(request, refreshHz)),
          shown_(std::make_unique<ScreenImage>()),
          last_(std::make_unique<ScreenImage>()) {}

    ~Pipeline() {
        std::string ignored;
        finish(ignored);
        if (format_ != nullptr) ffmpeg().avformat_free_context(format_);
    }

    bool prepare(std::string& error);
    bool shownAt(const ScreenImage& shown, uint64_t retrace);
    bool append(const ScreenImage& shown, uint32_t retraces);
    bool finish(std::string& error);

    const std::string& path() const { return request_.path; }
    uint64_t framesShown() const { return retraces_; }
    // Whether the file can take frames, making it with the first call.
    bool ready();
    std::string failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }

  private:
    bool startFile();
    void emit(const ScreenImage& image, bool wait);
    void queue(const ScreenImage& image, int64_t chunk, int64_t pts, bool wait);
    void closeChunk();
    void finishGif();
    void showProgress();
    void workerLoop(int worker);
    void writerLoop();
    void fail(const std::string& message);
    std::string cannotWrite(int status) const {
        return "cannot write " + request_.path + ": " + ffmpegError(status);
    }

    const VideoRequest request_;
    const VideoPacing pacing_;
    const VideoSettings settings_;
    AVFormatContext* format_ = nullptr;
    int lockFd_ = -1;
    std::vector<uint8_t> headers_;
    int workerCount_ = 1;
    int encoderThreads_ = 1;
    size_t maxQueuedFrames_ = 0;
    size_t maxQueuedBytes_ = 0;

    // The host's side.
    bool started_ = false;
    bool finished_ = false;
    std::string finishError_;
    uint64_t retraces_ = 0;  // frames of the video so far
    uint64_t dropped_ = 0;
    // The host's retrace numbers less origin_ are the video's frames.
    bool clockSet_ = false;
    int64_t origin_ = 0;
    std::unique_ptr<ScreenImage> shown_;  // the screen shown last
    int64_t chunk_ = -1;                  // the chunk frames go to
    bool chunkHasFrame_ = false;
    std::unique_ptr<ScreenImage> last_;  // the frame queued last
    std::vector<uint8_t> packing_;
    // A GIF holds back its newest frame: whether it stays depends on how
    // long it would be shown, known only when the next one comes or the end.
    uint64_t nextGifFrame_ = 0;
    std::unique_ptr<ScreenImage> gifHeld_;
    int64_t gifHeldPts_ = -1;
    int64_t gifQueuedPts_ = -1;
    int64_t gifFinalDelay_ = -1;

    // Shared with the threads, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int64_t, Chunk> chunks_;
    std::vector<PackedScreen> spare_;
    size_t queuedFrames_ = 0;
    size_t queuedBytes_ = 0;
    bool closing_ = false;
    bool failed_ = false;
    std::string failure_;
    std::vector<std::thread> threads_;
};

bool VideoRecorder::Pipeline::prepare(std::string& error) {
    const AVOutputFormat* muxer = ffmpeg().av_guess_format(settings_.muxer, nullptr, nullptr);
    if (muxer == nullptr || ffmpeg().avformat_alloc_output_context2(&format_, muxer, nullptr,
                                                                    request_.path.c_str()) < 0) {
        error = std::string("this FFmpeg cannot write ") + settings_.muxer + " files";
        return false;
    }
    // An encoder opened now finds whatever it does not like before the run,
    // and gives the stream headers that every chunk's encoder repeats.
    ChunkEncoder probe(settings_);
    if (!probe.open(1, error)) return false;
    headers_ = probe.headers();
    AVStream* stream = ffmpeg().avformat_new_stream(format_, nullptr);
    if (stream == nullptr) {
        error = "out of memory";
        return false;
    }
    if (!probe.describe(stream->codecpar, error)) return false;
    stream->time_base = AVRational{1, settings_.timeBaseDen};
    stream->avg_frame_rate = AVRational{static_cast<int>(settings_.refreshHz), 1};

    const int cores = usableCores();
    // Each encoder holds frames of its own, and the largest sizes need the
    // most: as many encoders as fit in the memory they may take, one at least.
    const size_t perEncoder = encoderBytes(settings_);
    const int fitting = static_cast<int>(std::max<size_t>(1, videoEncoderBudgetBytes / perEncoder));
    if (settings_.format == VideoFormat::gif) {
        workerCount_ = 1;
    } else if (settings_.format == VideoFormat::mkv) {
        // FFV1 codes every pixel, some 30 frames a second a core at 1280 x
        // 960: fewer encoders, each coding its four slices on four threads.
        encoderThreads_ = std::min(4, cores);
        workerCount_ = pacing_ == VideoPacing::virtualTime ? std::clamp(cores / 4, 1, 4) : 1;
    } else if (pacing_ == VideoPacing::virtualTime) {
        // x264 at its fastest and VP9 in real-time mode do some 200 frames a
        // second a core at 1280 x 960: a chunk for every core.
        workerCount_ = cores;
    } else {
        workerCount_ = std::min(2, cores);
    }
    workerCount_ = std::min(workerCount_, fitting);
    // With time virtual, room for every worker to have a chunk of its own and
    // the host to fill the next; with time real, the frames wait as packed
    // screens (a few kilobytes each) within the queue's memory, and a frame
    // is left out only past it.
    const size_t chunk = settings_.chunkFrames > 0 ? static_cast<size_t>(settings_.chunkFrames)
                                                   : static_cast<size_t>(settings_.refreshHz);
    maxQueuedFrames_ = pacing_ == VideoPacing::virtualTime
                           ? chunk * static_cast<size_t>(workerCount_ + 1)
                           : std::numeric_limits<size_t>::max();
    maxQueuedBytes_ = videoQueueBytes;
    return true;
}

bool VideoRecorder::Pipeline::startFile() {
    started_ = true;
    // The file's lock is taken before FFmpeg empties it: another Skyloom's
    // video is never cut. It is held until the file is finished.
    lockFd_ = ::open(request_.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    int reason = errno;
    if (lockFd_ < 0 || !lockForWriting(lockFd_, reason)) {
        fail(reason == EAGAIN ? request_.path + " is being written by another Skyloom"
                              : "cannot write " + request_.path + ": " + std::strerror(reason));
        return false;
    }
    int status = ffmpeg().avio_open(&format_->pb, request_.path.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        fail(cannotWrite(status));
        return false;
    }
    // Written so that a file cut off anywhere plays up to its last second:
    // MP4 in fragments of one key frame's second each, after an empty index;
    // Matroska in clusters of a second, with its duration and its index of
    // key frames (cues) left blank until the end writes them, so that a
    // finished file seeks.
    AVDictionary* options = nullptr;
    if (settings_.format == VideoFormat::mp4) {
        ffmpeg().av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    } else if (settings_.format != VideoFormat::gif) {
        ffmpeg().av_dict_set(&options, "cluster_time_limit", "1000", 0);
    }
    format_->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    status = ffmpeg().avformat_write_header(format_, &options);
    ffmpeg().av_dict_free(&options);
    if (status < 0) {
        fail(cannotWrite(status));
        // Not even the headers: nothing that plays is left behind.
        ffmpeg().avio_closep(&format_->pb);
        struct stat file {};
        if (stat(request_.path.c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
            std::remove(request_.path.c_str());
        }
        return false;
    }
    for (int worker = 0; worker < workerCount_; ++worker)
        threads_.emplace_back(&Pipeline::workerLoop, this, worker);
    threads_.emplace_back(&Pipeline::writerLoop, this);
    return true;
}

void VideoRecorder::Pipeline::fail(const std::string& message) {
    std::lock_guard lock(mutex_);
    if (!failed_) failure_ = message;
    failed_ = true;
    changed_.notify_all();
}

bool VideoRecorder::Pipeline::ready() {
    if (finished_) return false;
    if (!started_ && !startFile()) return false;
    std::lock_guard lock(mutex_);
    return !failed_;
}

bool VideoRecorder::Pipeline::shownAt(const ScreenImage& shown, uint64_t retrace) {
    if (!ready()) return false;
    const auto at = static_cast<int64_t>(retrace);
    if (!clockSet_) {
        origin_ = at - static_cast<int64_t>(retraces_);
        clockSet_ = true;
    }
    const int64_t index = at - origin_;
    // A retrace has one frame: the screen it showed first.
    if (index < static_cast<int64_t>(retraces_)) return true;
    // Retraces at which the host showed nothing new kept the screen before.
    while (static_cast<int64_t>(retraces_) < index)
        emit(*shown_, false);
    std::memcpy(shown_.get(), &shown, sizeof shown);
    emit(*shown_, false);
    return ready();
}

bool VideoRecorder::Pipeline::append(const ScreenImage& shown, uint32_t retraces) {
    if (!ready()) return false;
    std::memcpy(shown_.get(), &shown, sizeof shown);
    for (uint32_t i = 0; i < retraces; ++i)
        emit(*shown_, true);
    // The host's clock goes on where it was; the video has these frames more.
    origin_ -= retraces;
    return ready();
}

void VideoRecorder::Pipeline::emit(const ScreenImage& image, bool wait) {
    const uint64_t retrace = retraces_++;
    if (settings_.format != VideoFormat::gif) {
        queue(image, static_cast<int64_t>(retrace / static_cast<uint64_t>(settings_.chunkFrames)),
              static_cast<int64_t>(retrace), wait);
        return;
    }
    // A GIF's frame j is shown at j / 50 s, or at each retrace when the
    // retrace is slower than that; its clock is in centiseconds.
    const uint64_t hz = settings_.refreshHz;
    int64_t pts;
    if (hz <= gifFramesPerSecond) {
        pts = static_cast<int64_t>((200 * retrace + hz) / (2 * hz));
    } else {
        if (nextGifFrame_ * hz / gifFramesPerSecond != retrace) return;
        pts = static_cast<int64_t>(nextGifFrame_ * (100 / gifFramesPerSecond));
        ++nextGifFrame_;
    }
    if (gifHeld_ == nullptr) {
        gifHeld_ = std::make_unique<ScreenImage>();
    } else if (gifHeldPts_ >= 0) {
        queue(*gifHeld_, 0, gifHeldPts_, wait);
        gifQueuedPts_ = gifHeldPts_;
    }
    std::memcpy(gifHeld_.get(), &image, sizeof image);
    gifHeldPts_ = pts;
}

void VideoRecorder::Pipeline::queue(const ScreenImage& image, int64_t chunk, int64_t pts,
                                    bool wait) {
    QueuedFrame frame;
    frame.pts = pts;
    {
        std::unique_lock lock(mutex_);
        if (!spare_.empty()) {
            frame.screen = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    const bool newChunk = chunk != chunk_;
    // The first frame of a chunk stands alone: its worker has not seen the one before.
    packScreen(image, newChunk || !chunkHasFrame_ ? nullptr : last_.get(), frame.screen, packing_);
    const size_t bytes = frame.screen.bytes.size();

    std::unique_lock lock(mutex_);
    if (newChunk) {
        if (chunk_ >= 0) chunks_[chunk_].inputClosed = true;
        chunks_[chunk];
        chunk_ = chunk;
        chunkHasFrame_ = false;
        changed_.notify_all();
    }
    const auto full = [&] {
        return queuedFrames_ >= maxQueuedFrames_ || queuedBytes_ + bytes > maxQueuedBytes_;
    };
    if (wait || pacing_ == VideoPacing::virtualTime) {
        changed_.wait(lock, [&] { return failed_ || !full(); });
        if (failed_) return;
    } else if (full()) {
        if (dropped_++ == 0) {
            std::fprintf(stderr,
                         "skyloom: the video encoder cannot keep up: frames are left out of %s\n",
                         request_.path.c_str());
        }
        spare_.push_back(std::move(frame.screen));
        return;
    }
    queuedFrames_ += 1;
    queuedBytes_ += bytes;
    chunks_[chunk].frames.push_back(std::move(frame));
    chunkHasFrame_ = true;
    changed_.notify_all();
    lock.unlock();
    std::memcpy(last_.get(), &image, sizeof image);
}

// The last GIF frame stays for what is left of the flight's time; when that
// is under the 2 centiseconds a browser keeps to, it is left out and the
// one before stays that much longer, so the whole lasts as long as the
// flight to within a centisecond.
void VideoRecorder::Pipeline::finishGif() {
    if (gifHeldPts_ < 0) return;
    const uint64_t hz = settings_.refreshHz;
    const auto total = static_cast<int64_t>((200 * retraces_ + hz) / (2 * hz));
    if (total - gifHeldPts_ >= 2 || gifQueuedPts_ < 0) {
        queue(*gifHeld_, 0, gifHeldPts_, true);
        gifFinalDelay_ = std::max<int64_t>(total - gifHeldPts_, 2);
    } else {
        gifFinalDelay_ = total - gifQueuedPts_;
    }
    gifHeldPts_ = -1;
}

// While frames still wait for the encoder after the host has ended (a
// large frame on the real clock), standard error says how far it has got:
// on a terminal a line rewritten as it goes, elsewhere a line now and then.
void VideoRecorder::Pipeline::showProgress() {
    const auto behind = [&] { return static_cast<uint64_t>(queuedFrames_); };
    std::unique_lock lock(mutex_);
    if (pacing_ != VideoPacing::realTime || behind() <= settings_.refreshHz) return;
    const bool terminal = isatty(STDERR_FILENO) != 0;
    const auto every = terminal ? std::chrono::milliseconds(250) : std::chrono::seconds(10);
    const uint64_t kept = retraces_ - dropped_;
    while (!failed_ && behind() > 0) {
        std::fprintf(stderr, "%sskyloom: finishing %s: %llu of %llu frames encoded%s",
                     terminal ? "\r" : "", request_.path.c_str(),
                     static_cast<unsigned long long>(kept - behind()),
                     static_cast<unsigned long long>(kept), terminal ? "" : "\n");
        std::fflush(stderr);
        changed_.wait_for(lock, every, [&] { return failed_ || behind() == 0; });
    }
    if (terminal) {
        std::fprintf(stderr, "\rskyloom: finishing %s: %llu of %llu frames encoded\n",
                     request_.path.c_str(), static_cast<unsigned long long>(kept - behind()),
                     static_cast<unsigned long long>(kept));
    }
}

void VideoRecorder::Pipeline::workerLoop(int worker) {
    ChunkEncoder encoder(settings_);
    VideoCanvas canvas(settings_.width, settings_.height);
    auto image = std::make_unique<ScreenImage>();
    image->width = 0;
    image->height = 0;
    bool changedRows[textImageHeight];
    std::vector<AVPacket*> packets;
    std::string error;
    for (int64_t index = worker;; index += workerCount_) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || closing_ || chunks_.count(index) != 0; });
        if (failed_ || chunks_.count(index) == 0) return;
        Chunk& chunk = chunks_[index];
        lock.unlock();
        if (!encoder.open(encoderThreads_, error)) {
            fail(error);
            return;
        }
        if (encoder.headers() != headers_) {
            fail(std::string("the ") + settings_.codec + " encoder changed its stream headers");
            return;
        }
        for (;;) {
            lock.lock();
            changed_.wait(lock,
                          [&] { return failed_ || !chunk.frames.empty() || chunk.inputClosed; });
            if (failed_) return;
            if (chunk.frames.empty()) break;
            QueuedFrame frame = std::move(chunk.frames.front());
            chunk.frames.pop_front();
            lock.unlock();

            unpackScreen(frame.screen, *image, changedRows);
            canvas.paint(*image, changedRows);
            const bool encoded = encoder.encode(canvas, frame.pts, packets, error);

            lock.lock();
            queuedFrames_ -= 1;
            queuedBytes_ -= frame.screen.bytes.size();
            spare_.push_back(std::move(frame.screen));
            chunk.packets.insert(chunk.packets.end(), packets.begin(), packets.end());
            packets.clear();
            changed_.notify_all();
            lock.unlock();
            if (!encoded) {
                fail(error);
                return;
            }
        }
        lock.unlock();
        const bool flushed = encoder.flush(packets, error);
        encoder.close();
        lock.lock();
        chunk.packets.insert(chunk.packets.end(), packets.begin(), packets.end());
        packets.clear();
        chunk.encoded = true;
        changed_.notify_all();
        lock.unlock();
        if (!flushed) {
            fail(error);
            return;
        }
    }
}

void VideoRecorder::Pipeline::writerLoop() {
    AVStream* stream = format_->streams[0];
    const AVRational codecClock{1, settings_.timeBaseDen};
    std::vector<AVPacket*> packets;
    for (int64_t index = 0;; ++index) {
        size_t taken = 0;
        for (bool done = false; !done;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    if (failed_) return true;
                    const auto found = chunks_.find(index);
                    if (found == chunks_.end()) return closing_;
                    return found->second.packets.size() > taken || found->second.encoded;
                });
                const auto found = chunks_.find(index);
                if (failed_ || found == chunks_.end()) return;
                Chunk& chunk = found->second;
                packets.assign(chunk.packets.begin() + static_cast<ptrdiff_t>(taken),
                               chunk.packets.end());
                std::fill(chunk.packets.begin() + static_cast<ptrdiff_t>(taken),
                          chunk.packets.end(), nullptr);
                taken = chunk.packets.size();
                done = chunk.encoded;
            }
            for (AVPacket*& packet : packets) {
                packet->stream_index = 0;
                ffmpeg().av_packet_rescale_ts(packet, codecClock, stream->time_base);
                const int status = ffmpeg().av_write_frame(format_, packet);
                ffmpeg().av_packet_free(&packet);
                if (status < 0) {
                    for (AVPacket*& rest : packets)
                        ffmpeg().av_packet_free(&rest);
                    fail(cannotWrite(status));
                    return;
                }
            }
            packets.clear();
        }
        std::lock_guard lock(mutex_);
        chunks_.erase(index);
        changed_.notify_all();
    }
}

bool VideoRecorder::Pipeline::finish(std::string& error) {
    if (finished_) {
        error = finishError_;
        return finishError_.empty();
    }
    finished_ = true;
    if (!started_) return true;
    if (!threads_.empty()) {
        if (settings_.format == VideoFormat::gif) finishGif();
        {
            std::lock_guard lock(mutex_);
            if (chunk_ >= 0) chunks_[chunk_].inputClosed = true;
            closing_ = true;
            changed_.notify_all();
        }
        showProgress();
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }
    bool written = !failed_;
    if (written) {
        if (gifFinalDelay_ >= 0)
            ffmpeg().av_opt_set_int(format_->priv_data, "final_delay", gifFinalDelay_, 0);
        const int status = ffmpeg().av_write_trailer(format_);
        if (status < 0) {
            failure_ = cannotWrite(status);
            written = false;
        }
    }
    if (format_->pb != nullptr) {
        const int status = ffmpeg().avio_closep(&format_->pb);
        if (status < 0 && written) {
            failure_ = cannotWrite(status);
            written = false;
        }
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    if (!written) {
        finishError_ = failure_;
    } else if (dropped_ != 0) {
        // What plays is not every retrace: the run says so with its status.
        finishError_ = request_.path + ": " + std::to_string(dropped_) + " of " +
                       std::to_string(retraces_) +
                       " frames were left out: the encoder fell more than " +
                       std::to_string(videoQueueBytes >> 20) + " MiB of frames behind";
        written = false;
    }
    error = finishError_;
    return written;
}

std::unique_ptr<VideoRecorder> VideoRecorder::open(const VideoRequest& request, uint32_t refreshHz,
                                                   VideoPacing pacing, std::string& error) {
    if (!loadFfmpeg(error)) return nullptr;
    // The recorder says what went wrong in its own words, once.
    ffmpeg().av_log_set_level(AV_LOG_QUIET);
    auto pipeline = std::make_unique<Pipeline>(request, refreshHz, pacing);
    if (!pipeline->prepare(error)) return nullptr;
    return std::unique_ptr<VideoRecorder>(new VideoRecorder(std::move(pipeline)));
}

VideoRecorder::VideoRecorder(std::unique_ptr<Pipeline> pipeline) : pipeline_(std::move(pipeline)) {}
VideoRecorder::~VideoRecorder() = default;

bool VideoRecorder::start(std::string& error) {
    if (pipeline_->ready()) return true;
    std::string ignored;
    pipeline_->finish(ignored);
    error = pipeline_->failure();
    return false;
}

bool VideoRecorder::shownAt(const ScreenImage& shown, uint64_t retrace) {
    return pipeline_->shownAt(shown, retrace);
}

bool VideoRecorder::append(const ScreenImage& shown, uint32_t retraces) {
    return pipeline_->append(shown, retraces);
}

bool VideoRecorder::finish(std::string& error) {
    return pipeline_->finish(error);
}

const std::string& VideoRecorder::path() const {
    return pipeline_->path();
}

uint64_t VideoRecorder::framesShown() const {
    return pipeline_->framesShown();
}

}  // namespace skyloom
