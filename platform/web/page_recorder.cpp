/*
 * Turns the shown screen into video frames for the page, which gets a frame only when some pixel
 * row or the screen's size has changed. The canvas pointer is the recording state: startRecording
 * makes it, finishRecording and dropRecording clear it, and recordShown does nothing while it is
 * null. Each captured screen is compared with the last one handed over, and only the rows that
 * differ are marked for repainting.
 */
#include "platform/web/page_recorder.h"

#include <emscripten.h>

#include <cstring>
#include <memory>

#include "platform/outputs/video_request.h"
#include "platform/picture/screen_image.h"
#include "platform/picture/video_canvas.h"

namespace skyloom {

namespace {

// The frame's pixels are 0x00RRGGBB words: the bytes B, G, R, X in memory.
// Each call is the page's to fail: a failure there stops the recording on
// the page, never the program.
// clang-format off
EM_JS(void, handVideoFrame, (const uint32_t* pixels, int width, int height, double retrace), {
    try {
        // The subarray is a view of the program's memory, not a copy; 1280 x 960 gives 4,915,200
        // bytes.
        if (Module.onVideoFrame) Module.onVideoFrame(HEAPU8.subarray(pixels, pixels + width * height * 4),
                                                     width, height, retrace);
    } catch (error) {
        console.error(error);
    }
});

EM_JS(void, handVideoEnd, (double retrace), {
    try {
        if (Module.onVideoEnd) Module.onVideoEnd(retrace);
    } catch (error) {
        console.error(error);
    }
});
// clang-format on

uint32_t videoWidth = 1280;
uint32_t videoHeight = 960;
std::unique_ptr<VideoCanvas> canvas;
ScreenImage shown;
ScreenImage recorded;  // the picture of the last frame handed over
bool changedRows[textImageHeight];

}  // namespace

bool setRecordingSize(std::string_view text, std::string& error) {
    if (text.empty()) {
        defaultVideoSize(VideoFormat::webm, videoWidth, videoHeight);
        return true;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    // Parsing goes into locals, so a bad text leaves the earlier size in force.
    if (!parseVideoSize(text, width, height, error)) return false;
    videoWidth = width;
    videoHeight = height;
    return true;
}

void startRecording(uint64_t retrace) {
    canvas =
        std::make_unique<VideoCanvas>(static_cast<int>(videoWidth), static_cast<int>(videoHeight));
    // No captured screen with pixels has width 0, so the first frame counts as whole and is handed
    // over even if it equals the previous recording's last picture.
    recorded.width = 0;
    recordShown(retrace);
}

bool recording() {
    return canvas != nullptr;
}

void recordShown(uint64_t retrace) {
    if (canvas == nullptr) return;
    captureShownScreen(shown);
    const bool whole = shown.width != recorded.width || shown.height != recorded.height;
    bool any = whole;
    for (int y = 0; y < shown.height; ++y) {
        changedRows[y] = whole || std::memcmp(shown.pixels[y], recorded.pixels[y],
                                              static_cast<size_t>(shown.width)) != 0;
        if (!changedRows[y]) continue;
        any = true;
        std::memcpy(recorded.pixels[y], shown.pixels[y], static_cast<size_t>(shown.width));
    }
    if (!any) return;
    recorded.width = shown.width;
    recorded.height = shown.height;
    canvas->paint(shown, changedRows);
    handVideoFrame(canvas->row(0), canvas->width(), canvas->height(), static_cast<double>(retrace));
}

void finishRecording(uint64_t endRetrace) {
    if (canvas == nullptr) return;
    // Cleared before the page is told, so a second call returns early and hands over no second
    // end.
    canvas.reset();
    handVideoEnd(static_cast<double>(endRetrace));
}

void dropRecording() {
    canvas.reset();
}

}  // namespace skyloom
