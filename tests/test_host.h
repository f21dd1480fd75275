#pragma once
// A host for unit tests: a clock the test sets, retraces counted, no keys
// ever typed, and the end of the program thrown as ProgramEnded.
#include <cstdint>
#include <string>

#include "display/host.h"
#include "display/machine.h"
#include "platform/session/run_system.h"
#include "shell/program.h"

namespace skyloom {

class TestHost : public Host {
  public:
    uint32_t ticks = 0;
    int retraces = 0;
    bool graphics = true;
    std::string failure;

    void awaitRetrace() override { ++retraces; }
    void awaitKey() override { throw ProgramEnded{-1}; }
    uint32_t tickCount() override { return ticks; }
    bool offersGraphics() override { return graphics; }
    [[noreturn]] void endProgram(int status) override { throw ProgramEnded{status}; }
    [[noreturn]] void failProgram(std::string_view message) override {
        failure = message;
        throw ProgramEnded{1};
    }
};

// Power-on state for the machine and the system, with a test host attached.
inline void powerOn(TestHost& host) {
    resetMachine();
    resetProgramState();
    attachHost(host);
}

}  // namespace skyloom
