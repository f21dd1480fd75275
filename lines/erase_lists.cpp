#include "lines/erase_lists.h"

#include "display/services.h"
#include "lines/page_flip.h"
#include "model/welding.h"
#include "motion/projection.h"

namespace skyloom {

PageEraseLists eraseLists;
PageFlip pageFlip;

namespace {

int activePageIndex() {
    return pageFlip.activePage == 1 ? 1 : 0;
}

}  // namespace

// The page still shows the lines recorded when it was last active, two frames
// ago; repeating each call in black removes exactly their pixels, however the
// craft has moved since.
void eraseOldLines() {
    const int page = activePageIndex();
    const EraseList& list = eraseLists.page[page];
    for (int i = 0; i < eraseLists.eraseCount[page]; ++i)
        drawLine(list.eraseX1[i], list.eraseY1[i], list.eraseX2[i], list.eraseY2[i], eraseColour);
}

void drawModelLines() {
    const int page = activePageIndex();
    EraseList& list = eraseLists.page[page];
    int16_t drawn = 0;
    for (int line = 0; line < lineTable.lineCount; ++line) {
        const int16_t start = lineTable.lineStart[line];
        const int16_t end = lineTable.lineEnd[line];
        // Visibility is screenX alone; a point that lands on column -1 counts
        // as hidden too.
        if (screenPoints.screenX[start] == hiddenPoint) continue;
        if (screenPoints.screenX[end] == hiddenPoint) continue;

        // The end point goes first; the erase repeats the call with the same
        // order, so it covers the very same pixels.
        const int16_t x1 = screenPoints.screenX[end];
        const int16_t y1 = screenPoints.screenY[end];
        const int16_t x2 = screenPoints.screenX[start];
        const int16_t y2 = screenPoints.screenY[start];
        drawLine(x1, y1, x2, y2, lineColour);
        list.eraseX1[drawn] = x1;
        list.eraseY1[drawn] = y1;
        list.eraseX2[drawn] = x2;
        list.eraseY2[drawn] = y2;
        ++drawn;
    }
    // Set every frame, also to 0, replacing the count that eraseOldLines used.
    eraseLists.eraseCount[page] = drawn;
}

}  // namespace skyloom
