#pragma once
#include <cstdint>

namespace skyloom {

// The flight's stored values are 16-bit words. Sums that feed a remainder or a
// limit are formed at full width (int32_t); where a value is cut to a word, it
// goes through low16, which keeps its low 16 bits as a signed value (modulo
// 65536 into -32768..32767). C++ division truncates toward zero and a
// remainder takes the dividend's sign, which is the arithmetic the flight uses.
constexpr int16_t low16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}

}  // namespace skyloom
