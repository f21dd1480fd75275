#include "shell/program.h"

#include <cstring>

#include "controls/key_commands.h"
#include "display/services.h"
#include "lines/erase_lists.h"
#include "model/model_table.h"
#include "model/welding.h"
#include "motion/craft.h"
#include "motion/projection.h"
#include "motion/trig_tables.h"
#include "motion/viewer.h"
#include "shell/flight_snapshot.h"
#include "shell/rate_meter.h"
#include "shell/screens.h"

namespace skyloom {

KeyString keyText;

void runFrame() {
    flipPages();
    stepCraft();
    stepViewer();
    waitRetrace();
    eraseOldLines();
    // The rate text goes on after the erase and before the new lines, so
    // this frame's lines may cross it.
    locateText(1, 1);
    printLine(rateMeter.rateText.view());
    projectPoints();
    drawModelLines();
    keyText = upperCased(readKeyNow());
    if (keyText.length != 0 && applyKey(keyText) == KeyOutcome::quit) quitProgram();
    sampleRate();
}

// The second byte of a two-byte key is upper-cased too: 0, 104 becomes 0, 72.
KeyString upperCased(KeyString key) {
    for (int i = 0; i < key.length; ++i) {
        if (key.bytes[i] >= 'a' && key.bytes[i] <= 'z') {
            key.bytes[i] = static_cast<char>(key.bytes[i] - 'a' + 'A');
        }
    }
    return key;
}

void runProgram() {
    runStartUp();
    runFrameLoop();
}

void runStartUp() {
    showTitleScreen();
    buildTrigTables();
    readModel();
    weldPoints();
    collectUsedPoints();
    waitForStart();
    initFlightState();
    rateMeter.startTick = tickByte();
}

void initFlightState() {
    // Since every frame begins by swapping the pages, frame 1 draws on page 1
    // while page 0 is shown.
    pageFlip.visiblePage = 1;
    pageFlip.activePage = 0;
    craft.pitch = 0;
    craft.yaw = 0;
    craft.pitchRate = 0;
    craft.yawRate = 0;
    viewer.planeZ = -250;
    viewer.eyeZ = 0;
    viewer.viewerX = 0;
    viewer.viewerY = 0;
    viewer.viewerZ = 0;
    craft.craftX = 0;
    craft.craftY = 0;
    craft.craftZ = -260;
    rateMeter.frameCount = 0;
    // speed, autoCenter, the viewer's velocity and the erase lists keep the
    // zero they had when the program started.
}

void waitForStart() {
    showStartPrompt();
    rateMeter.rateText.assign(waitKeyChar().view());
}

void runFrameLoop() {
    for (;;) {
        runFrame();
        endFrame();
    }
}

void flipPages() {
    const int16_t shown = pageFlip.visiblePage;
    pageFlip.visiblePage = pageFlip.activePage;
    pageFlip.activePage = shown;
    setScreenPages(pageFlip.activePage, pageFlip.visiblePage);
}

void quitProgram() {
    enterTextMode();
    clearScreen();
    showFarewell();
    returnToSystem(0);
}

void resetProgramState() {
    std::memset(modelSegments, 0, sizeof modelSegments);
    pointTable = {};
    lineTable = {};
    usedPointList = {};
    trigTables = {};
    craft = {};
    viewer = {};
    screenPoints = {};
    eraseLists = {};
    pageFlip = {};
    rateMeter = {};
    keyText = {};
}

void takeFlightSnapshot(FlightSnapshot& snapshot) {
    // The flight's own page, not the display's: once the quit path has
    // returned to text mode the display's page is 0 whatever the frame drew on.
    const int16_t page = pageFlip.activePage;
    snapshot.key = keyText;
    snapshot.pitch = craft.pitch;
    snapshot.yaw = craft.yaw;
    snapshot.pitchRate = craft.pitchRate;
    snapshot.yawRate = craft.yawRate;
    snapshot.speed = craft.speed;
    snapshot.craft[0] = craft.craftX;
    snapshot.craft[1] = craft.craftY;
    snapshot.craft[2] = craft.craftZ;
    snapshot.viewer[0] = viewer.viewerX;
    snapshot.viewer[1] = viewer.viewerY;
    snapshot.viewer[2] = viewer.viewerZ;
    snapshot.viewerVel[0] = viewer.viewerVelX;
    snapshot.viewerVel[1] = viewer.viewerVelY;
    snapshot.viewerVel[2] = viewer.viewerVelZ;
    snapshot.autoCenter = viewer.autoCenter;
    snapshot.activePage = page;
    const EraseList& list = eraseLists.page[page];
    snapshot.lineCount = eraseLists.eraseCount[page];
    for (int i = 0; i < snapshot.lineCount; ++i) {
        snapshot.lines[i][0] = list.eraseX1[i];
        snapshot.lines[i][1] = list.eraseY1[i];
        snapshot.lines[i][2] = list.eraseX2[i];
        snapshot.lines[i][3] = list.eraseY2[i];
    }
    snapshot.rateText = rateMeter.rateText;
}

}  // namespace skyloom
