#pragma once
#include <cstdint>

namespace skyloom {

constexpr int trigSlots = 361;

// Cosine and sine of whole degrees in units of 1/1024; slot 360 stays 0.
struct TrigTables {
    int32_t cosTable[trigSlots];
    int32_t sinTable[trigSlots];
};

extern TrigTables trigTables;

void buildTrigTables();

}  // namespace skyloom
