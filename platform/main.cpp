// The program's entry: options choose a host, the host runs the system.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/hosts.h"
#include "platform/common/options.h"

using namespace skyloom;

namespace {

int runChosenHost(const Options& options) {
    std::string whyNot;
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
    int status = runWindowHost(options, whyNot);
    if (status != hostUnavailable) return status;
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        status = runTerminalHost(options, whyNot);
        if (status != hostUnavailable) return status;
    }
    return runPlainHost(options);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        return 2;
    }
    if (options.help || options.version) {
        if (options.help) {
            std::fputs(usageText.data(), stdout);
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
    if (!checkOutputs(options, error)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        return 2;
    }
    return runChosenHost(options);
}
