#include "motion/trig_tables.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace skyloom {

TrigTables trigTables;

namespace {

// One degree in radians and 359 degrees in radians, each the single-precision
// value nearest to it.
constexpr float angleStep = std::bit_cast<float>(std::uint32_t{0x3C8EFA35});
constexpr float angleLimit = std::bit_cast<float>(std::uint32_t{0x40C880E0});

// floor(v * 1024 + 0.5) in double precision: rounds halves upward and negative
// values toward minus infinity (-511.5009 becomes -512). The product by 1024 is
// exact, so a fused multiply-add could not change the result either.
int32_t toTableUnits(double value) {
    return static_cast<int32_t>(std::floor(value * 1024.0 + 0.5));
}

}  // namespace

void buildTrigTables() {
    // The angle accumulates in single precision, one rounded sum per degree,
    // rather than being recomputed as k times the step. That drift moves four
    // slots across a rounding boundary (sin 156, cos 246, cos 278, sin 336), so
    // the float must really be rounded to 32 bits after every addition: the
    // volatile forces each sum through a single-precision store.
    volatile float angle = 0.0f;
    int slot = 0;
    // The loop ends on the angle, not on a count: equality with the limit goes
    // on, and the angle after slot 359 is the first one above it.
    while (!(angle > angleLimit)) {
        const double exactAngle = static_cast<double>(angle);
        trigTables.cosTable[slot] = toTableUnits(std::cos(exactAngle));
        trigTables.sinTable[slot] = toTableUnits(std::sin(exactAngle));
        ++slot;
        const float next = angle + angleStep;
        angle = next;
    }
}

}  // namespace skyloom
