// The flight allocates nothing: every heap allocation made through operator
// new is counted while a flag is set, over 10,000 frames of a headless run.
// The replacement operators below serve the whole test binary; outside the
// counted stretch they only pass through to malloc and free.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "display/host.h"
#include "platform/headless/headless_host.h"
#include "platform/options/options.h"
#include "platform/session/run_system.h"
#include "tests/run_binary.h"
#include "tests/seeded_random.h"

namespace {

std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationCount{0};

void* allocate(std::size_t size) {
    if (countingAllocations.load(std::memory_order_relaxed)) {
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (countingAllocations.load(std::memory_order_relaxed)) {
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded != 0 ? rounded : align)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
// The nothrow forms too (std::stable_sort's buffer takes one), so that no
// block from the runtime's own operator new ever reaches free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return ::operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return ::operator new(size, alignment, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace skyloom {
namespace {

constexpr uint32_t firstCountedFrame = 2;
constexpr uint32_t lastCountedFrame = 10001;

// The headless host, with the count switched on once frame 2 has begun and
// off when the host ends the run after frame 10,001.
class CountingHost final : public Host {
  public:
    CountingHost(HeadlessHost& inner, const Session& session) : inner_(inner), session_(session) {}

    void poweredOn() override { inner_.poweredOn(); }
    void frameBegins() override {
        inner_.frameBegins();
        if (session_.frame() == firstCountedFrame) countingAllocations = true;
    }
    void frameEnded() override {
        try {
            inner_.frameEnded();
        } catch (...) {
            countingAllocations = false;
            throw;
        }
    }
    void awaitRetrace() override { inner_.awaitRetrace(); }
    void awaitKey() override { inner_.awaitKey(); }
    uint32_t tickCount() override { return inner_.tickCount(); }
    bool offersGraphics() override { return inner_.offersGraphics(); }
    [[noreturn]] void endProgram(int status) override {
        countingAllocations = false;
        inner_.endProgram(status);
    }
    [[noreturn]] void failProgram(std::string_view message) override {
        countingAllocations = false;
        inner_.failProgram(message);
    }

  private:
    HeadlessHost& inner_;
    const Session& session_;
};

// A start key, auto-centre on, then every few frames a key of the command
// table (or one without a command), never Q or Esc.
KeyScript flightKeys() {
    KeyScript script;
    script.keys.push_back({0, characterKey(' ')});
    script.keys.push_back({1, characterKey('a')});
    const KeyString keys[] = {
        scanKey(72),       scanKey(80),       scanKey(75),       scanKey(77),
        characterKey('F'), characterKey('b'), characterKey('C'), characterKey('S'),
        characterKey('V'), characterKey('A'), characterKey('+'), characterKey('-'),
        characterKey('4'), characterKey('6'), characterKey('8'), characterKey('2'),
        characterKey('5'), characterKey('x'), scanKey(59)};
    testing::SeededRandom random(11);
    for (uint32_t frame = 2; frame <= lastCountedFrame; frame += 1 + random.below(9))
        script.keys.push_back({frame, keys[random.below(static_cast<uint32_t>(std::size(keys)))]});
    return script;
}

TEST(AllocationTest, CounterSeesAnAllocation) {
    static std::vector<int>* kept = nullptr;
    allocationCount = 0;
    countingAllocations = true;
    kept = new std::vector<int>(100);
    countingAllocations = false;
    EXPECT_EQ(allocationCount.load(), 2);  // the vector and its elements
    delete kept;
}

// With the trace and the record written, as a recording run would.
TEST(AllocationTest, TenThousandFramesOfFlightAllocateNothing) {
    const std::string dir = testing::scratchFolder();
    Options options;
    options.host = HostChoice::headless;
    options.keys = flightKeys();
    options.frames = lastCountedFrame;
    options.tracePath = dir + "/t.jsonl";
    options.recordPath = dir + "/r.keys";
    auto session = std::make_unique<Session>(options, headlessFrameLimit);
    std::string error;
    ASSERT_TRUE(session->openOutputs(error)) << error;
    HeadlessHost headless(options, *session);
    CountingHost host(headless, *session);

    allocationCount = 0;
    const ProgramEnded ended = runSystem(host);
    countingAllocations = false;

    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(session->frame(), lastCountedFrame);
    EXPECT_EQ(allocationCount.load(), 0);
    session.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace skyloom
