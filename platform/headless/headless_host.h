#pragma once
// The headless host: no window, no terminal, a virtual clock and a scripted
// keyboard, so that every run is one exact, repeatable experiment.
#include <cstdint>

#include "platform/options/options.h"
#include "platform/session/session.h"

namespace skyloom {

constexpr uint32_t headlessFrameLimit = 100000;
// Said when the start prompt waits for a key the script never types.
constexpr const char* noStartKey = "skyloom: the key script types no key for the start prompt\n";

class HeadlessHost final : public HostBase {
  public:
    HeadlessHost(const Options& options, Session& session)
        : HostBase(session), refreshHz_(options.refreshHz) {}

    void awaitRetrace() override {
        ++retraces_;
        session_.screenShown(retraces_);
    }
    void awaitKey() override;
    uint32_t tickCount() override;
    [[noreturn]] void failProgram(std::string_view message) override;

  private:
    uint32_t refreshHz_;
    uint64_t retraces_ = 0;  // the clock: retrace count over the refresh rate
};

// Runs the system headless with this session; the web page's scripted runs
// use it too.
ProgramEnded runHeadless(const Options& options, Session& session);

}  // namespace skyloom
