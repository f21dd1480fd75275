#pragma once
// The page's canvas, at the canvas's own device pixels so that the browser
// shows it as it is, with the picture the largest 4:3 rectangle in it (the
// page makes the canvas as near that shape as whole device pixels let it be,
// and the rest black). The picture goes there one of three ways: the 8-bit
// screen handed to the page's GPU drawing (its shader does the sharp
// scaler's area coverage), the sharp scaler drawing into a 2D canvas, or
// whole emulated pixels scaled by the browser. Only what changed is handed
// over or drawn, and nothing at all while nothing changes.
namespace skyloom {

enum class CanvasDrawing { gpu, sharp, nearest };

// The canvas's size in device pixels and how the picture goes there; 0 x 0
// draws whole pixels as nearest does.
void setCanvasSize(int width, int height, CanvasDrawing drawing);

// Puts the shown screen on the canvas where it differs from what is there.
void presentShownScreen();

// How many times presentShownScreen has drawn or handed over something, for
// the page's benchmark.
double picturesDrawn();

}  // namespace skyloom
