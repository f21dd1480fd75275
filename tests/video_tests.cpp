// --video end to end: the real binary records, FFmpeg's libraries read the
// file back as a player would, and its frames are set beside the headless
// screenshots of the same frames scaled by the video's own canvas.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/picture/video_canvas.h"
#include "platform/video/video_frames.h"
#include "platform/video/video_recorder.h"
#include "tests/run_binary.h"

#ifdef SKYLOOM_HAVE_VIDEO
#include "tests/video_decode.h"
#endif

namespace skyloom {
namespace {

using testing::lines;
using testing::runSkyloom;

class Video : public testing::BinaryRunTest {
  protected:
    testing::RunResult run(std::vector<std::string> args) {
        args.insert(args.begin(), "--headless");
        return runSkyloom(args, dir);
    }
    bool exists(const std::string& name) { return std::filesystem::exists(dir + "/" + name); }
};

// Screens that change in bands of rows, as a flight's pages and the text
// screen do: the packed frames come back exactly, with the rows that
// changed marked, and the canvas painted band by band is the canvas
// painted whole.
TEST(VideoFrames, PackedScreensAndBandPaintingMatchTheWholeImage) {
    std::mt19937 random(20240);
    auto previous = std::make_unique<ScreenImage>();
    auto image = std::make_unique<ScreenImage>();
    auto unpacked = std::make_unique<ScreenImage>();
    bool all[textImageHeight];
    std::fill(std::begin(all), std::end(all), true);
    std::vector<uint8_t> scratch;
    VideoCanvas banded(1280, 960);
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const bool sameSize = step % 10 != 0;
        image->width = pageWidth;
        image->height =
            sameSize ? previous->height : (step % 20 == 0 ? pageHeight : textImageHeight);
        if (sameSize) {
            std::memcpy(image->pixels, previous->pixels, sizeof image->pixels);
        } else {
            for (int y = 0; y < image->height; ++y)
                for (int x = 0; x < pageWidth; ++x)
                    image->pixels[y][x] =
                        random() % 7 == 0 ? static_cast<uint8_t>(random() % 16) : 0;
        }
        bool expectChanged[textImageHeight] = {};
        for (int band = 0; band < static_cast<int>(random() % 4); ++band) {
            const int first = static_cast<int>(random() % static_cast<unsigned>(image->height));
            const int end = std::min(image->height, first + 1 + static_cast<int>(random() % 30));
            for (int y = first; y < end; ++y) {
                for (int x = 0; x < pageWidth; ++x) {
                    // Long runs and lone pixels, so rows pack both ways.
                    const uint8_t colour = static_cast<uint8_t>(random() % 16);
                    image->pixels[y][x] = y % 2 ? colour : static_cast<uint8_t>(x / 80 % 16);
                }
                expectChanged[y] =
                    std::memcmp(image->pixels[y], previous->pixels[y], pageWidth) != 0;
            }
        }
        PackedScreen packed;
        packScreen(*image, sameSize ? previous.get() : nullptr, packed, scratch);
        if (!sameSize) std::memset(unpacked->pixels, 0, sizeof unpacked->pixels);
        bool changed[textImageHeight];
        unpackScreen(packed, *unpacked, changed);
        ASSERT_EQ(unpacked->height, image->height);
        for (int y = 0; y < image->height; ++y) {
            ASSERT_EQ(std::memcmp(unpacked->pixels[y], image->pixels[y], pageWidth), 0) << y;
            if (sameSize) {
                ASSERT_EQ(changed[y], expectChanged[y]) << y;
            }
        }
        EXPECT_LT(packed.bytes.size(), static_cast<size_t>(image->height) * (pageWidth + 1));

        banded.paint(*unpacked, changed);
        VideoCanvas whole(1280, 960);
        whole.paint(*image, all);
        for (int y = 0; y < 960; ++y)
            ASSERT_EQ(std::memcmp(banded.row(y), whole.row(y), 1280 * sizeof(uint32_t)), 0) << y;
        std::swap(previous, image);
    }
}

#ifndef SKYLOOM_HAVE_VIDEO

TEST_F(Video, ABuildWithoutFfmpegSaysSoAndDoesNothing) {
    const auto result = run({"--keys", "x @3 q", "--video", "v.mp4"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("this build has no video"), std::string::npos) << result.err;
    EXPECT_FALSE(exists("v.mp4"));
}

#else

TEST_F(Video, RequestsThatCannotBeRecordedAreUsageErrorsAndCreateNothing) {
    const std::vector<std::vector<std::string> > cases = {
        {"--video", "v.avi"},
        {"--video", "v"},
        {"--video", ".mp4"},
        {"--video", "v.mp4", "--refresh", "0"},
        {"--video", "v.mp4", "--video-size", "641x480"},
        {"--video", "v.mp4", "--video-size", "320x240"},
        {"--video", "v.mp4", "--video-size", "1280by960"},
        {"--video-size", "1280x960"},
        {"--video", "no/such/folder/v.mp4"},
    };
    for (std::vector<std::string> args : cases) {
        args.insert(args.begin(), {"--keys", "x @3 q"});
        const auto result = run(args);
        EXPECT_EQ(result.status, 2) << args[2] << " " << args[3];
        EXPECT_EQ(lines(result.err).size(), 1u) << result.err;
        EXPECT_EQ(result.err.rfind("skyloom: ", 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
    for (const char* name : {"v.avi", "v", ".mp4", "v.mp4"})
        EXPECT_FALSE(exists(name)) << name;
}

TEST_F(Video, ARunThatNeverStartsLeavesNoFile) {
    const auto result = run({"--keys", "@3 q", "--video", "v.mp4"});
    EXPECT_EQ(result.status, 2);
    EXPECT_FALSE(exists("v.mp4"));
}

// One file per format and frame: frame k of the video is retrace k. The
// headless video holds the start prompt for 2 s, flies, and holds the
// farewell for 2 s; the flight's retrace n shows the page drawn in frame
// n - 1, so screenshot N is retrace 2R + N.
struct FormatCase {
    std::string file;
    std::vector<std::string> options;
    uint32_t hz;
    int width, height;
    // Lossy formats: the least PSNR of a frame, and the most mean absolute
    // error a channel (in 0..255), against the exact canvas. H.264 and VP9
    // as the recorder sets them give 36 to 40 dB in flight, about 0.3 in
    // mean; the bounds leave room for other builds of the encoders.
    double minPsnr = 0;
    double maxMeanError = 0;
};

constexpr uint32_t quitFrame = 40;
const std::string flightKeys = "x @3 f f f <up> <left> @20 a @" + std::to_string(quitFrame) + " q";

class VideoFormats : public Video {
  protected:
    // The screen image shown at retrace k.
    const ScreenImage& shownAt(uint64_t k, uint32_t hz) {
        const uint64_t hold = 2 * hz;
        if (k < hold) return screenshot("prompt.png");
        if (k == hold) return black();
        if (k < hold + quitFrame) return screenshot("f" + std::to_string(k - hold) + ".png");
        return screenshot("farewell.png");
    }
    // Each run writes its screenshots afresh.
    void forgetScreenshots() { images_.clear(); }
    std::vector<std::string> screenshotOptions() {
        std::vector<std::string> options = {"--screenshot", "0:prompt.png", "--screenshot",
                                            "end:farewell.png"};
        for (uint32_t n = 1; n < quitFrame; ++n) {
            options.push_back("--screenshot");
            options.push_back(std::to_string(n) + ":f" + std::to_string(n) + ".png");
        }
        return options;
    }

  private:
    const ScreenImage& screenshot(const std::string& name) {
        auto& image = images_[name];
        if (image == nullptr) {
            image = std::make_unique<ScreenImage>();
            EXPECT_TRUE(testing::readScreenshot(dir + "/" + name, *image)) << name;
        }
        return *image;
    }
    const ScreenImage& black() {
        auto& image = images_["black"];
        if (image == nullptr) {
            image = std::make_unique<ScreenImage>();
            image->width = pageWidth;
            image->height = pageHeight;
            std::memset(image->pixels, 0, sizeof image->pixels);
        }
        return *image;
    }
    std::map<std::string, std::unique_ptr<ScreenImage> > images_;
};

std::vector<uint32_t> painted(const ScreenImage& image, int width, int height) {
    VideoCanvas canvas(width, height);
    bool all[textImageHeight];
    std::fill(std::begin(all), std::end(all), true);
    canvas.paint(image, all);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        pixels.insert(pixels.end(), canvas.row(y), canvas.row(y) + width);
    return pixels;
}

struct Difference {
    size_t differing = 0;
    double psnr = INFINITY;
    double meanError = 0;
};

Difference compare(const std::vector<uint32_t>& got, const std::vector<uint32_t>& expected) {
    Difference d;
    double squares = 0;
    double sum = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != expected[i]) ++d.differing;
        for (int shift = 0; shift <= 16; shift += 8) {
            const double e = static_cast<double>((got[i] >> shift) & 0xFF) -
                             static_cast<double>((expected[i] >> shift) & 0xFF);
            squares += e * e;
            sum += std::abs(e);
        }
    }
    const double samples = 3.0 * static_cast<double>(got.size());
    if (squares > 0) d.psnr = 10 * std::log10(255.0 * 255.0 * samples / squares);
    d.meanError = sum / samples;
    return d;
}

TEST_F(VideoFormats, EachFormatHoldsEveryRetraceAtItsTimeInExactOrCloseColours) {
    const std::vector<FormatCase> cases = {
        {"v.mp4", {}, 70, 1280, 960, 32, 1.0},
        {"v.webm", {}, 70, 1280, 960, 32, 1.0},
        {"v.mkv", {}, 70, 1280, 960},
        {"v.gif", {}, 70, 640, 480},
        {"v60.mp4", {"--refresh", "60", "--video-size", "960x720"}, 60, 960, 720, 32, 1.0},
        {"v60.gif", {"--refresh", "60"}, 60, 640, 480},
        {"v40.gif", {"--refresh", "40"}, 40, 640, 480},
        {"v60.mkv", {"--refresh", "60", "--video-size", "640x480"}, 60, 640, 480},
        // Another shape of frame: the picture keeps 4:3, black on either side.
        {"wide.mkv", {"--video-size", "1920x1080"}, 70, 1920, 1080},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {"--keys", flightKeys, "--video", c.file};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto options = screenshotOptions();
        args.insert(args.end(), options.begin(), options.end());
        forgetScreenshots();
        const auto result = run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");

        const uint64_t retraces = 4 * c.hz + quitFrame;
        const bool gif = c.file.ends_with(".gif");
        // The frames chosen: the ends, the holds' edges, the flight's start, and some between.
        std::set<size_t> chosen;
        std::vector<uint64_t> retraceOf;
        // A GIF takes every retrace when they come at most 50 a second, else
        // the one shown at each 50th of a second.
        const bool everyRetrace = !gif || c.hz <= 50;
        const size_t count =
            everyRetrace ? retraces : static_cast<size_t>((retraces * 100 / c.hz) / 2);
        for (size_t i = 0; i < count; ++i)
            retraceOf.push_back(everyRetrace ? i : i * c.hz / 50);
        for (size_t i = 0; i < count; ++i) {
            const uint64_t k = retraceOf[i];
            const uint64_t hold = 2 * c.hz;
            if (i == 0 || i + 1 == count || k == hold || k == hold + 1 || k == hold + quitFrame ||
                i % (count / 9) == 0 || (k > hold && k < hold + quitFrame && i % 5 == 0)) {
                chosen.insert(i);
            }
        }

        const auto video = testing::decodeVideo(dir + "/" + c.file, chosen);
        ASSERT_EQ(video.error, "");
        EXPECT_EQ(video.width, c.width);
        EXPECT_EQ(video.height, c.height);
        if (gif) {
            // At least 2 centiseconds a frame (at 50 a second exactly 2, the
            // last what is left), each frame starting within a retrace of
            // the retrace it shows, and the whole as long as the flight.
            ASSERT_EQ(video.pts.size(), count);
            int64_t total = 0;
            const double retraceCs = std::max(1.0, 100.0 / c.hz);
            for (size_t i = 0; i < video.packetDurations.size(); ++i) {
                EXPECT_LE(std::abs(static_cast<double>(total) -
                                   100.0 * static_cast<double>(retraceOf[i]) / c.hz),
                          retraceCs)
                    << "frame " << i;
                const int64_t delay = video.packetDurations[i];
                total += delay;
                EXPECT_GE(delay, 2) << "frame " << i;
                if (!everyRetrace && i + 1 < video.packetDurations.size()) {
                    EXPECT_EQ(delay, 2) << "frame " << i;
                }
            }
            EXPECT_LE(
                std::abs(static_cast<double>(total) - 100.0 * static_cast<double>(retraces) / c.hz),
                1.0);
        } else {
            ASSERT_EQ(video.pts.size(), retraces);
            // A finished Matroska file says how long it lasts and indexes its
            // key frames, so that a player can seek in it.
            if (c.file.ends_with(".webm") || c.file.ends_with(".mkv")) {
                EXPECT_NEAR(video.durationSeconds, static_cast<double>(retraces) / c.hz,
                            1.0 / c.hz);
                EXPECT_TRUE(video.matroskaCues);
            }
            EXPECT_EQ(video.frameRate.num, static_cast<int>(c.hz));
            EXPECT_EQ(video.frameRate.den, 1);
            const double tick = av_q2d(video.timeBase);
            for (size_t k = 0; k < video.pts.size(); ++k) {
                ASSERT_NEAR(static_cast<double>(video.pts[k]) * tick, static_cast<double>(k) / c.hz,
                            tick)
                    << "frame " << k;
            }
        }
        for (const auto& [index, pixels] : video.frames) {
            const auto expected = painted(shownAt(retraceOf[index], c.hz), c.width, c.height);
            const Difference d = compare(pixels, expected);
            if (c.minPsnr == 0) {
                EXPECT_EQ(d.differing, 0u) << "frame " << index;
            } else {
                EXPECT_GE(d.psnr, c.minPsnr) << "frame " << index;
                EXPECT_LE(d.meanError, c.maxMeanError) << "frame " << index;
            }
        }
    }
}

// Watches the file as it grows until it holds at least `frames` frames; false
// when the recording ends first or a minute passes.
bool waitUntilPlays(const std::string& path, pid_t pid, size_t frames) {
    for (int tries = 0; tries < 600; ++tries) {
        if (std::filesystem::exists(path) && testing::countPackets(path, frames) >= frames) {
            return true;
        }
        if (waitpid(pid, nullptr, WNOHANG) != 0) return false;
        usleep(100000);
    }
    return false;
}

// A recording cut off by SIGKILL (or a power cut) plays up to its last
// second: fragmented MP4, and Matroska and WebM in clusters of a second.
TEST_F(Video, AKilledRecordingStillPlaysWhatItWrote) {
    for (const std::string file : {"k.mp4", "k.webm", "k.mkv"}) {
        SCOPED_TRACE(file);
        const pid_t pid =
            testing::startSkyloom({"--headless", "--keys", "x @3 f f <up> <left> a", "--frames",
                                   "100000", "--video-size", "640x480", "--video", file},
                                  dir);
        ASSERT_GT(pid, 0);
        const bool playing = waitUntilPlays(dir + "/" + file, pid, 4 * 70);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(playing);
        ASSERT_TRUE(WIFSIGNALED(status));
        const auto video = testing::decodeVideo(dir + "/" + file, {0});
        EXPECT_GE(video.pts.size(), 4 * 70u);
        ASSERT_EQ(video.frames.count(0), 1u);
    }
}

// A video another running Skyloom is writing is refused, and its file left
// to it.
TEST_F(Video, AVideoAnotherSkyloomWritesIsRefused) {
    const pid_t pid =
        testing::startSkyloom({"--headless", "--keys", "x @3 f f <up> <left> a", "--frames",
                               "100000", "--video-size", "640x480", "--video", "busy.mkv"},
                              dir);
    ASSERT_GT(pid, 0);
    const bool playing = waitUntilPlays(dir + "/busy.mkv", pid, 70);
    const auto second = run({"--keys", "x @30 q", "--video", "busy.mkv"});
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(playing);
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, "skyloom: --video busy.mkv is being written by another Skyloom\n");
    const auto video = testing::decodeVideo(dir + "/busy.mkv");
    EXPECT_EQ(video.error, "");
    EXPECT_GT(video.pts.size(), 4 * 70u);
}

// SIGINT, SIGTERM and SIGHUP take the program's quit path: the file is
// finished, whole, and ends on the farewell held for 2 s.
TEST_F(VideoFormats, ASignalEndsTheRecordingOnTheFarewell) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        forgetScreenshots();
        std::filesystem::remove(dir + "/s.mkv");
        const pid_t pid = testing::startSkyloom(
            {"--headless", "--keys", "x @3 f f <up> <left> a", "--frames", "100000", "--video-size",
             "640x480", "--video", "s.mkv", "--screenshot", "end:farewell.png"},
            dir);
        ASSERT_GT(pid, 0);
        const bool playing = waitUntilPlays(dir + "/s.mkv", pid, 2 * 70 + quitFrame);
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(playing);
        // The quit path, then the end by the signal, as a shell expects.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        const auto video = testing::decodeVideo(dir + "/s.mkv", {}, 2 * 70);
        ASSERT_EQ(video.error, "");
        const size_t count = video.pts.size();
        ASSERT_GT(count, 4 * 70u);
        const auto farewell = painted(shownAt(2 * 70 + quitFrame, 70), 640, 480);
        EXPECT_EQ(video.frames.at(count - 1), farewell);
        EXPECT_EQ(video.frames.at(count - 2 * 70), farewell);
    }
}

// A frame limit switches the machine off after frame N: the video and the
// end's screenshot hold the picture frame N drew, which the next retrace
// would have shown, for as long as a farewell is held.
TEST_F(VideoFormats, AFrameLimitEndsTheVideoOnTheLastFramesPicture) {
    constexpr uint32_t frames = 5;
    forgetScreenshots();
    const auto result = run({"--keys", "x @2 f f <up>", "--frames", std::to_string(frames),
                             "--video-size", "640x480", "--video", "n.mkv", "--screenshot",
                             "end:end.png", "--screenshot", std::to_string(frames) + ":last.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(testing::readWhole(dir + "/end.png"), testing::readWhole(dir + "/last.png"));
    const auto video = testing::decodeVideo(dir + "/n.mkv", {}, 2 * 70 + 1);
    ASSERT_EQ(video.error, "");
    ASSERT_EQ(video.pts.size(), 2 * 70 + frames + 2 * 70);
    ScreenImage last;
    ASSERT_TRUE(testing::readScreenshot(dir + "/last.png", last));
    const auto picture = painted(last, 640, 480);
    EXPECT_EQ(video.frames.at(video.pts.size() - 1), picture);
    EXPECT_EQ(video.frames.at(video.pts.size() - 2 * 70), picture);
    EXPECT_NE(video.frames.at(video.pts.size() - 2 * 70 - 1), picture);
}

// A full disk: the file named with the reason, status 1, and what was
// written before plays. /dev/full refuses the first byte; a small tmpfs,
// where the test may mount one, fills in flight.
TEST_F(Video, AFullDiskIsAnErrorNamingTheFileAndLeavesWhatPlays) {
    std::filesystem::create_symlink("/dev/full", dir + "/full.mp4");
    const auto refused = run({"--keys", "x @30 q", "--video", "full.mp4"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "skyloom: cannot write full.mp4: No space left on device\n");

    for (const std::string file : {"v.mp4", "v.mkv"}) {
        SCOPED_TRACE(file);
        // A mount namespace of its own: the tmpfs goes with the shell.
        const std::string command =
            "cd " + dir +
            " && rm -rf small && mkdir small && unshare -m sh -c 'mount -t tmpfs -o "
            "size=8m tmpfs small 2> /dev/null || exit 77; " +
            SKYLOOM_BINARY +
            " --headless --keys \"x @3 f f <up> <left> a\" --frames 5000 --video small/" + file +
            " > out.txt 2> err.txt; echo $? > status.txt; cp small/" + file + " copy'";
        const int shell = std::system(command.c_str());
        if (WIFEXITED(shell) && WEXITSTATUS(shell) != 0) GTEST_SKIP() << "no tmpfs to fill here";
        EXPECT_EQ(testing::readWhole(dir + "/status.txt"), "1\n");
        EXPECT_EQ(testing::readWhole(dir + "/err.txt"),
                  "skyloom: cannot write small/" + file + ": No space left on device\n");
        const auto video = testing::decodeVideo(dir + "/copy", {0});
        EXPECT_GE(video.pts.size(), 140u);
        EXPECT_EQ(video.frames.count(0), 1u);
    }
}

#endif

}  // namespace
}  // namespace skyloom
