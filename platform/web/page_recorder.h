#pragma once
// The page's Record button, on the program's side: the shown screen through
// the sharp scaler into a frame of a size fixed when the recording starts
// (1280 x 960 unless the page asks for another), as the native video makes
// its frames, never from the canvas, so that a resized or turned page
// changes nothing in the file. The page encodes what it is handed: a frame
// whenever the picture changed, at its retrace, and the retrace the video
// ends at. Whatever fails on the page's side ends the recording there and
// never the flight.
#include <cstdint>
#include <string>
#include <string_view>

namespace skyloom {

// The size of the recordings to come, "WxH" as --video-size takes it (empty:
// 1280 x 960); false with a message, and the size unchanged, when it is not one.
bool setRecordingSize(std::string_view text, std::string& error);

// Starts a recording at this retrace of the flight's clock: its first frame
// is the screen shown now.
void startRecording(uint64_t retrace);
bool recording();

// The monitor shows the screen from this retrace on: a frame for the page
// when the picture changed.
void recordShown(uint64_t retrace);

// The video ends at this retrace: the last picture stays until then. The page
// finishes the file.
void finishRecording(uint64_t endRetrace);

// The page gave up (a failure of its own, or the user's stop after one): the
// program stops handing frames over.
void dropRecording();

}  // namespace skyloom
