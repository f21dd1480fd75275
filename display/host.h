#pragma once
// What a host provides to the emulated machine: showing the screen, moving
// key presses into the keyboard queue, the clock, and the end of the program.
// Each host under platform/ implements it; the services call it.
#include <cstdint>
#include <string_view>

namespace skyloom {

class Host {
  public:
    virtual ~Host() = default;
    // The machine has just been switched on: text mode, empty keyboard queue.
    virtual void poweredOn() {}
    // A frame of the flight begins: setScreenPages is about to select its pages.
    virtual void frameBegins() {}
    // Every step of the frame has run: endFrame, between one frame and the next.
    virtual void frameEnded() {}
    // Waits until the next vertical retrace and shows the visible page there.
    virtual void awaitRetrace() = 0;
    // Waits until the keyboard queue holds a key.
    virtual void awaitKey() = 0;
    // Timer ticks since some fixed moment; the machine keeps the low byte.
    virtual uint32_t tickCount() = 0;
    // Whether this host can show the two-page graphics mode.
    virtual bool offersGraphics() { return true; }
    // The program ends with this status; the text screen holds what it left.
    [[noreturn]] virtual void endProgram(int status) = 0;
    // The program cannot go on: the message is the system's, the status the host's.
    [[noreturn]] virtual void failProgram(std::string_view message) = 0;
};

void attachHost(Host& host);
Host& attachedHost();

}  // namespace skyloom
