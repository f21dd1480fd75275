#pragma once
// The hosts that main can choose from. Each runs the system to its end.
#include <string>

#include "platform/options/options.h"

namespace skyloom {

// A host that cannot start returns hostUnavailable and says why.
constexpr int hostUnavailable = -1;

int runHeadlessHost(const Options& options);
int runWindowHost(const Options& options, std::string& whyNot);
int runTerminalHost(const Options& options, std::string& whyNot);
int runPlainHost(const Options& options);

}  // namespace skyloom
