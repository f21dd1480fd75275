// The program's entry: options choose a host, the host runs the system.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/hosts.h"
#include "platform/options/options.h"
#include "platform/outputs/output_checks.h"
#include "platform/session/quit_signals.h"

using namespace skyloom;

namespace {

const char* hostName(HostChoice host) {
    switch (host) {
        case HostChoice::window:
            return "window";
        case HostChoice::terminal:
            return "terminal";
        case HostChoice::headless:
            return "headless";
        case HostChoice::automatic:
            break;
    }
    return "plain";
}

// A host that cannot apply an option given is not run: no option is ignored.
bool appliesAll(const Options& options, HostChoice host) {
    const std::string_view foreign = optionForeignTo(options, host);
    if (foreign.empty()) return true;
    std::fprintf(stderr, "skyloom: %.*s does not apply to the %s host\n",
                 static_cast<int>(foreign.size()), foreign.data(), hostName(host));
    return false;
}

int runChosenHost(const Options& options) {
    std::string whyNot;
    if (options.host != HostChoice::automatic && !appliesAll(options, options.host)) return 2;
    switch (options.host) {
        case HostChoice::headless:
            return runHeadlessHost(options);
        case HostChoice::window: {
            const int status = runWindowHost(options, whyNot);
            if (status != hostUnavailable) return status;
            std::fprintf(stderr, "skyloom: cannot open a window: %s\n", whyNot.c_str());
            return 1;
        }
        case HostChoice::terminal: {
            const int status = runTerminalHost(options, whyNot);
            if (status != hostUnavailable) return status;
            std::fprintf(stderr, "skyloom: cannot use the terminal: %s\n", whyNot.c_str());
            return 1;
        }
        case HostChoice::automatic:
            break;
    }
    // An option for another host leaves the window out of the choice.
    int status = hostUnavailable;
    if (optionForeignTo(options, HostChoice::window).empty()) {
        status = runWindowHost(options, whyNot);
        if (status != hostUnavailable) return status;
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        if (!appliesAll(options, HostChoice::terminal)) return 2;
        status = runTerminalHost(options, whyNot);
        if (status != hostUnavailable) return status;
    }
    if (!appliesAll(options, HostChoice::automatic)) return 2;
    return runPlainHost(options);
}

// A standard descriptor the program was started without (`<&-`) is held by
// /dev/null, read only, before anything opens a file: no output of the run
// can land on 0, 1 or 2, and what the program writes there fails as it
// would have.
void holdStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one, the lower ones being held.
        if (open("/dev/null", O_RDONLY) < 0) return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    holdStandardDescriptors();
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        return 2;
    }
    if (options.help || options.version) {
        if (options.help) {
            std::fputs(usageText().c_str(), stdout);
        } else {
            std::puts("skyloom " SKYLOOM_VERSION);
        }
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            std::fprintf(stderr, "skyloom: cannot write to standard output: %s\n",
                         std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (!checkOutputs(namedOutputs(options), options.keysPath, error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        return 2;
    }
    const int status = runChosenHost(options);
    // The run took its quit path on a signal: it ends by that signal, as a
    // shell expects, unless an output failed, which its status says.
    if (status == 0) QuitSignals::dieBySignalReceived();
    return status;
}
