// Hosts left out of this build say so, and main goes on to the next choice.
#include "platform/hosts.h"

namespace skyloom {

#ifndef SKYLOOM_HAVE_WINDOW
int runWindowHost(const Options&, std::string& whyNot) {
    whyNot = "this build has no window host";
    return hostUnavailable;
}
#endif

#ifndef SKYLOOM_HAVE_TERMINAL
int runTerminalHost(const Options&, std::string& whyNot) {
    whyNot = "this build has no terminal host";
    return hostUnavailable;
}
#endif

}  // namespace skyloom
