#pragma once
// The page's canvas: the shown screen drawn by the sharp scaler at the
// canvas's own device pixels, so that the browser shows it as it is, and
// redrawn only where the screen changed.
namespace skyloom {

// The canvas's size in device pixels; nearest: the picture at the screen's
// own size instead, whole pixels scaled by the browser (and 0 x 0 the same).
void setCanvasSize(int width, int height, bool nearest);

// Puts the shown screen on the canvas where it differs from what is there.
void presentShownScreen();

// How many times presentShownScreen has drawn something, for the page's
// benchmark.
double picturesDrawn();

}  // namespace skyloom
