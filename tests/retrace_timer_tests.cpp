// The retrace timer on a clock the test sets: every instant it gives is a
// retrace of the grid start + k / refreshHz, strictly later than the one
// before and not before the time asked about.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "platform/session/retrace_timer.h"
#include "tests/seeded_random.h"

namespace skyloom {
namespace {

using Clock = RetraceTimer::Clock;
using std::chrono::nanoseconds;

constexpr uint32_t hz = 70;
const Clock::time_point start = Clock::time_point() + std::chrono::hours(1);

// Retrace k of the grid, rounded down to the nanosecond as the timer rounds.
Clock::time_point retrace(uint64_t k) {
    return start + nanoseconds(k * 1000000000u / hz);
}

// The time `periods` retrace periods after the start, between grid points.
Clock::time_point after(double periods) {
    return start + nanoseconds(static_cast<int64_t>(periods * 1e9 / hz));
}

TEST(RetraceTimer, AFrameThatOverranTakesTheNextRetraceAheadAndMissedOnesAreNotMadeUp) {
    RetraceTimer timer(start, hz);
    struct Step {
        double now;     // in periods since the start
        uint64_t next;  // the retrace it waits for
    };
    const Step steps[] = {
        {0.0, 1},    {0.3, 2},    // the second wait within the first period takes the next one
        {2.5, 3},                 // on time
        {7.6, 8},                 // retraces 4 to 7 were missed: none of them comes back
        {8.2, 9},    {20.9, 21},  // a long overrun, the same
        {21.01, 22},
    };
    for (const Step& step : steps)
        EXPECT_EQ(timer.nextRetrace(after(step.now)), retrace(step.next)) << "at " << step.now;
}

TEST(RetraceTimer, WaitsWithinOneRetracePeriodNeverShareAnInstant) {
    RetraceTimer timer(start, hz);
    const Clock::time_point first = timer.nextRetrace(after(4.1));
    const Clock::time_point second = timer.nextRetrace(after(4.2));
    const Clock::time_point third = timer.nextRetrace(after(4.9));
    EXPECT_EQ(first, retrace(5));
    EXPECT_EQ(second, retrace(6));
    EXPECT_EQ(third, retrace(7));
}

// A long run of frames, each sleeping to its retrace or not, then working
// for no time, a fraction of a period or several periods: each instant is on
// the grid, later than the last, not before now, and the first grid instant
// that is both.
TEST(RetraceTimer, EveryInstantIsTheFirstRetraceLaterThanTheLastAndNotBeforeNow) {
    testing::SeededRandom random(5);
    RetraceTimer timer(start, hz);
    Clock::time_point now = start;
    Clock::time_point last = start;
    for (int wait = 0; wait < 20000; ++wait) {
        const Clock::time_point next = timer.nextRetrace(now);
        ASSERT_GT(next, last) << "wait " << wait;
        ASSERT_GE(next, now) << "wait " << wait;
        const uint64_t k =
            static_cast<uint64_t>(std::chrono::duration_cast<nanoseconds>(next - start).count()) *
            hz / 1000000000u;
        ASSERT_TRUE(retrace(k) == next || retrace(k + 1) == next) << "wait " << wait;
        const uint64_t index = retrace(k) == next ? k : k + 1;
        // The retrace before it was either already taken or already past.
        ASSERT_TRUE(retrace(index - 1) <= last || retrace(index - 1) <= now) << "wait " << wait;
        last = next;

        if (random.below(2) == 0) now = next;  // slept to it
        const uint32_t kind = random.below(10);
        const uint32_t work = kind == 0   ? 0
                              : kind == 1 ? random.below(100000000)
                                          : random.below(14000000);
        now += nanoseconds(work);
    }
}

TEST(RetraceTimer, NoRefreshRateMeansNoWait) {
    RetraceTimer timer(start, 0);
    EXPECT_EQ(timer.nextRetrace(after(3.5)), after(3.5));
    EXPECT_EQ(timer.nextRetrace(after(3.5)), after(3.5));
}

}  // namespace
}  // namespace skyloom
