#include <cstdio>
#include <memory>
#include <string>

#include "platform/headless/headless_host.h"
#include "platform/hosts.h"

namespace skyloom {

int runHeadlessHost(const Options& options) {
    // Nothing will be typed that the script does not type: a script that
    // leaves the start prompt without its key is refused before any output
    // is made.
    if (!options.keys.typesBeforeStart()) {
        std::fputs(noStartKey, stderr);
        return 2;
    }
    // The session holds a whole screen image: keep it off the stack.
    auto session = std::make_unique<Session>(options, headlessFrameLimit);
    std::string error;
    if (!session->openOutputs(error, VideoPacing::virtualTime)) {
        std::fprintf(stderr, "skyloom: %s\n", error.c_str());
        return 1;
    }
    return session->finish(runHeadless(options, *session));
}

}  // namespace skyloom
