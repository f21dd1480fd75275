/*
 * Resets the machine and program state before attaching the host, then runs the program until a
 * thrown ProgramEnded brings its result.
 */
#include "platform/session/run_system.h"

#include "display/machine.h"
#include "shell/program.h"

namespace skyloom {

ProgramEnded runSystem(Host& host) {
    resetMachine();
    resetProgramState();
    attachHost(host);
    host.poweredOn();
    try {
        runProgram();
    } catch (const ProgramEnded& ended) {
        return ended;
    }
}

}  // namespace skyloom
